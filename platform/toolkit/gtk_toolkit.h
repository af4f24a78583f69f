// The toolkit on GTK 3: every window of a table becomes a real window. The UI thread is the
// thread that created the toolkit (the process's main thread); calls from other threads are
// posted to the GLib main context and wait until handled there.
//
// Geometry: a window's outer size is its client area plus the frame of window_layout.h
// (kFrameWidth x kFrameHeight); the client area holds the controls at their pixel
// places. A group box's or a shape box's client area is the whole box, so a child lies at its
// parent's place plus its own left and top. Every control gets exactly the table's size.
#ifndef PLATFORM_TOOLKIT_GTK_TOOLKIT_H_
#define PLATFORM_TOOLKIT_GTK_TOOLKIT_H_

#include <memory>
#include <string>

#include "platform/toolkit/browser_view.h"
#include "platform/toolkit/toolkit.h"

struct _GtkWidget;

namespace lanzhou {

class GtkToolkit final : public Toolkit {
 public:
  // Opens the display and makes the calling thread the UI thread; null with the reason in
  // `why` (UTF-8) when there is no display to open. While the toolkit lives, the runtime
  // error is shown as a message box on the UI thread.
  static std::unique_ptr<GtkToolkit> Create(std::string* why);
  ~GtkToolkit() override;
  GtkToolkit(const GtkToolkit&) = delete;
  GtkToolkit& operator=(const GtkToolkit&) = delete;

  // Makes the web views of browser controls: each browser control gets its view when its
  // window is loaded, and its widget is the view from then on; setting the address navigates
  // the view. Without a factory, or when the factory makes none, the control is an empty
  // placeholder that keeps its address. A window's views are deleted, and so finish their
  // work, while the window is closing and still loaded. UI thread; affects windows loaded
  // afterwards.
  void SetBrowserFactory(BrowserFactory factory);

  // The widget that stands for a control (for tests and for skinning): the outer widget
  // placed in its parent, or the window itself for kWindowItself; null when not loaded.
  _GtkWidget* WidgetOf(std::string_view window, std::string_view control);

  bool IsUiThread() const override;
  bool InvokeAndWait(const std::function<void()>& task) override;
  bool LoadWindow(const WindowLayout& layout) override;
  void CloseWindow(std::string_view window) override;
  bool ShowWindowModal(const WindowLayout& layout) override;
  void RunUntilNoWindow() override;
  bool IsLoaded(std::string_view window) const override;
  bool HasControl(std::string_view window, std::string_view control) const override;
  Text GetText(std::string_view window, std::string_view control, Property p) override;
  void SetText(std::string_view window, std::string_view control, Property p,
               const Text& value) override;
  bool GetFlag(std::string_view window, std::string_view control, Property p) override;
  void SetFlag(std::string_view window, std::string_view control, Property p, bool value) override;
  int GetPosition(std::string_view window, std::string_view control, Property p) override;
  void SetPosition(std::string_view window, std::string_view control, Property p,
                   int value) override;
  void AppendText(std::string_view window, std::string_view control, const Text& text) override;
  void AddStatusPane(std::string_view window, std::string_view control, const Text& text,
                     int width) override;
  Text GetPaneText(std::string_view window, std::string_view control, int pane) override;
  void SetPaneText(std::string_view window, std::string_view control, int pane,
                   const Text& text) override;
  void ShowMessage(const Text& text) override;
  bool SetClipboardText(const Text& text) override;
  void Bind(std::string_view window, std::string_view control, Event event,
            Handler handler) override;
  void Raise(std::string_view window, std::string_view control, Event event,
             const EventArgs& args = {}) override;
  void Click(std::string_view window, std::string_view control) override;
  void PressKey(std::string_view window, int key) override;

  struct State;

 private:
  GtkToolkit();
  std::unique_ptr<State> state_;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_GTK_TOOLKIT_H_
