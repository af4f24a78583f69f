// The toolkit without a screen: every window is a store of control properties. Used by the
// headless front end and by tests. Thread-safe: one lock serialises every call.
#ifndef PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_
#define PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_

#include <map>
#include <mutex>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace lanzhou {

// One change of a property, as an observer sees it.
struct PropertyChange {
  std::string window;
  std::string control;  // kWindowItself for the window
  Property property = Property::kText;
  Text text;              // the new text, or for an append the appended text
  bool appended = false;  // AppendText rather than SetText
  int value = 0;          // the new flag (0 or 1) or position
};

class HeadlessToolkit : public Toolkit {
 public:
  // Called for every change, in the order the changes take effect, with the store locked:
  // an observer must not call back into the toolkit.
  using Observer = std::function<void(const PropertyChange&)>;
  void SetObserver(Observer observer);

  bool LoadWindow(const WindowLayout& layout) override;
  void UnloadWindow(std::string_view window) override;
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
  void Bind(std::string_view window, std::string_view control, Event event,
            Handler handler) override;
  void Raise(std::string_view window, std::string_view control, Event event) override;

 private:
  struct Control {
    ControlKind kind = ControlKind::kLabel;
    std::string parent;
    Text text;
    bool disabled = false;
    bool visible = true;
    bool selected = false;
    int left = 0;
    int top = 0;
  };
  using Window = std::map<std::string, Control, std::less<>>;
  using HandlerKey = std::tuple<std::string, std::string, Event>;

  // The control, or the runtime error. Called with the lock held.
  Control& Find(std::string_view window, std::string_view control);
  void Notify(PropertyChange change);
  void DeselectPartners(std::string_view window, const std::string& control);

  mutable std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::map<HandlerKey, Handler> handlers_;
  Observer observer_;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_
