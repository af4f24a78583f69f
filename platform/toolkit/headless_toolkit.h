// The toolkit without a screen: every window is a store of control properties, kept on a UI
// thread: by default a thread of the toolkit's own (a GLib main context on a thread), so that
// calls from other threads are marshalled and wait exactly as with real windows (and read
// copies and queue appends where toolkit.h says they do not wait); or the
// thread that makes the toolkit, for a front end that shows no window and runs its work on
// that thread, whose calls then never change threads at all. Used by the headless front end
// and by tests.
#ifndef PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_
#define PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/toolkit/control_mirror.h"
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
  // Which thread is the UI thread: one the toolkit starts, or the one that makes the toolkit.
  // With kCaller, calls from other threads are served only while the caller serves events
  // (RunUntilNoWindow, ShowWindowModal, ProcessEvents), and the toolkit must be destroyed on
  // the caller's thread.
  enum class UiThread { kOwn, kCaller };

  // Starts the UI thread (kOwn), or makes the calling thread the UI thread (kCaller).
  explicit HeadlessToolkit(UiThread ui_thread = UiThread::kOwn);
  // Stops the UI thread. Calls from other threads still waiting are dropped (toolkit.h: the
  // end); no call on the UI thread may be in progress.
  ~HeadlessToolkit() override;
  HeadlessToolkit(const HeadlessToolkit&) = delete;
  HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;

  // Called on the UI thread for every change, in the order the changes take effect. An
  // observer may read the toolkit (it runs on the UI thread) but should not change it.
  using Observer = std::function<void(const PropertyChange&)>;
  void SetObserver(Observer observer);
  // Called on the UI thread with the text of every ShowMessage; the message counts as closed
  // when it returns. Without one, messages are only recorded.
  using MessageAnswerer = std::function<void(const Text& text)>;
  void SetMessageAnswerer(MessageAnswerer answerer);
  // The texts ShowMessage has shown, in order, and what the clipboard holds.
  std::vector<Text> Messages();
  Text Clipboard();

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

 private:
  struct Control {
    ControlKind kind = ControlKind::kLabel;
    std::string parent;
    Text text;    // edit box text, caption, or a browser's address
    Text status;  // a browser's status text
    Text title;   // a browser's page title
    bool disabled = false;
    bool visible = true;
    bool selected = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<Text> panes;
    bool escape_closes = false;  // the window itself
  };
  using Window = std::map<std::string, Control, std::less<>>;
  using HandlerKey = std::tuple<std::string, std::string, Event>;
  struct Loop;

  // UI thread only, from here on.
  bool Build(const WindowLayout& layout);
  // The control, or the runtime error; and the same after checking that its kind has `p`, of
  // class `as` (the programming error otherwise).
  Control& Find(std::string_view window, std::string_view control);
  Control& FindWith(std::string_view window, std::string_view control, Property p,
                    PropertyClass as);
  Text* TextOf(Control& c, Property p);
  bool* FlagOf(Control& c, Property p);
  int* PositionOf(Control& c, Property p);
  void Notify(PropertyChange change);
  // Makes the appends other threads have queued, in order; nothing while it is making them.
  void MakeQueuedAppends();
  // Has the UI thread make the queued appends a frame from now. Any thread.
  void PostQueuedAppends();
  // Whether another thread reads the property from the mirror: an edit box's text, a check
  // box's or radio button's selection.
  static bool Mirrored(ControlKind kind, Property p);
  void MirrorFlag(std::string_view window, std::string_view control, const Control& c);
  void DeselectPartners(std::string_view window, const std::string& control);
  void RaiseHere(std::string_view window, std::string_view control, Event event,
                 const EventArgs& args);
  bool AnyWindowDisabled(std::string_view window);
  bool BeneathModal(std::string_view window) const;
  void CloseHere(std::string_view window);

  std::unique_ptr<Loop> loop_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> modal_stack_;        // windows shown modally, innermost last
  std::set<std::string, std::less<>> closing_;  // windows whose kWillBeDestroyed runs
  std::atomic<bool> ending_{false};  // the program is ending: calls from other threads drop
  std::atomic<int> callers_{0};      // other threads inside InvokeAndWait
  std::map<HandlerKey, Handler> handlers_;
  Observer observer_;
  MessageAnswerer answerer_;
  std::vector<Text> messages_;
  Text clipboard_;
  ControlMirror mirror_;
  std::shared_ptr<Lifeline> append_line_;  // the posted task that makes queued appends
  bool making_appends_ = false;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_HEADLESS_TOOLKIT_H_
