// The window toolkit interface: windows are loaded from a table of controls (window_layout.h),
// controls are addressed by window and control name, and handlers are bound by control and
// event. Backends: headless_toolkit.h (a property store) and, later, a GTK one.
//
// Threads: every call may come from any thread; each takes effect before it returns, so calls
// issued one after the other land in that order. Handlers run on the thread that raises the
// event (the UI thread in a real window).
//
// Failure: a property call that names a window that is not loaded, or a control the window
// does not have, is the runtime error "指定窗口或窗口组件不存在或尚未载入" (it ends the process).
#ifndef PLATFORM_TOOLKIT_TOOLKIT_H_
#define PLATFORM_TOOLKIT_TOOLKIT_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/toolkit/window_layout.h"
#include "runtime/text.h"

namespace lanzhou {

// The control name that addresses the window itself (its caption).
inline constexpr std::string_view kWindowItself = "";

enum class Property {
  kText,      // content of an edit box (GBK)
  kCaption,   // shown text of a button, label, group box or the window (GBK)
  kAddress,   // page of a browser control (GBK)
  kDisabled,  // greyed, clicks ignored
  kVisible,
  kSelected,  // radio button pressed, check box ticked
  kLeft,      // position in the parent, pixels
  kTop,
};

enum class Event { kClicked, kCreated, kWillBeDestroyed };

using Handler = std::function<void()>;

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Builds the window from its table; false when it cannot (a duplicate name, a parent that
  // is not an earlier row). Loading a window that is loaded already gives false.
  virtual bool LoadWindow(const WindowLayout& layout) = 0;
  // Forgets the window; later calls that name it are the runtime error.
  virtual void UnloadWindow(std::string_view window) = 0;
  virtual bool IsLoaded(std::string_view window) const = 0;
  virtual bool HasControl(std::string_view window, std::string_view control) const = 0;

  // kText, kCaption, kAddress.
  virtual Text GetText(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetText(std::string_view window, std::string_view control, Property p,
                       const Text& value) = 0;
  // kDisabled, kVisible, kSelected. Selecting a radio button deselects the other radio
  // buttons of its parent.
  virtual bool GetFlag(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetFlag(std::string_view window, std::string_view control, Property p,
                       bool value) = 0;
  // kLeft, kTop.
  virtual int GetPosition(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetPosition(std::string_view window, std::string_view control, Property p,
                           int value) = 0;
  // Puts the caret at the end of an edit box, scrolls it into view and inserts `text` there.
  virtual void AppendText(std::string_view window, std::string_view control, const Text& text) = 0;

  // Binds (replaces) the handler of an event of a control (kWindowItself for the window's
  // own events). Binding to a window that is not loaded is allowed: handlers are kept by name.
  virtual void Bind(std::string_view window, std::string_view control, Event event,
                    Handler handler) = 0;
  // Runs the bound handler, if any, on the calling thread. A click on a disabled control
  // does nothing.
  virtual void Raise(std::string_view window, std::string_view control, Event event) = 0;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_TOOLKIT_H_
