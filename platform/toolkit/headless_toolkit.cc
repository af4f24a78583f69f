#include "platform/toolkit/headless_toolkit.h"

#include <glib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/toolkit/context_call.h"
#include "platform/toolkit/glib_events.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

namespace {

// How long appends from other threads gather before the UI thread makes them: one frame.
constexpr unsigned kAppendDelayMs = 16;

}  // namespace

// The UI thread: a main loop over a context of its own, pushed as that thread's default so
// that ProcessEvents and DelayWithEvents called from a handler dispatch it. With kCaller the
// context belongs to the calling thread, which serves it when it serves events.
struct HeadlessToolkit::Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* main_loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  std::thread::id ui_thread;

  explicit Loop(UiThread mode) {
    if (mode == UiThread::kCaller) {
      ui_thread = std::this_thread::get_id();
      g_main_context_push_thread_default(context);
      return;
    }
    thread = std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(main_loop);
      g_main_context_pop_thread_default(context);
    });
    ui_thread = thread.get_id();
  }
  ~Loop() {
    if (thread.joinable()) {
      // Quit from inside the loop: a quit before g_main_loop_run has begun would be forgotten
      // by it, and the thread would wait for ever.
      GMainLoop* loop = main_loop;
      PostToContext(context, [loop] { g_main_loop_quit(loop); });
      thread.join();
    } else {
      g_main_context_pop_thread_default(context);
    }
    g_main_loop_unref(main_loop);
    g_main_context_unref(context);
  }
};

HeadlessToolkit::HeadlessToolkit(UiThread ui_thread)
    : loop_(std::make_unique<Loop>(ui_thread)), append_line_(std::make_shared<Lifeline>([this] {
        if (!ending_) MakeQueuedAppends();
      })) {
  InstallGlibEventDispatcher();
}

HeadlessToolkit::~HeadlessToolkit() {
  append_line_->Cut();
  // Calls from other threads still on their way are served as dropped calls before the UI
  // thread stops.
  ending_ = true;
  while (callers_ > 0) {
    if (IsUiThread()) g_main_context_iteration(loop_->context, FALSE);
    std::this_thread::yield();
  }
}

bool HeadlessToolkit::IsUiThread() const { return std::this_thread::get_id() == loop_->ui_thread; }

bool HeadlessToolkit::InvokeAndWait(const std::function<void()>& task) {
  if (IsUiThread()) {
    MakeQueuedAppends();
    task();
    return true;
  }
  // Counted before `ending_` is read, so that the destructor, which sets `ending_` before it
  // reads the count, either sees this call or makes it see the end.
  ++callers_;
  bool ran = false;
  if (!ending_) {
    CallOnContext(loop_->context, [&] {
      if (ending_) return;
      MakeQueuedAppends();
      task();
      ran = true;
    });
  }
  --callers_;
  return ran;
}

void HeadlessToolkit::MakeQueuedAppends() {
  if (making_appends_ || !mirror_.HasAppends()) return;
  making_appends_ = true;
  for (ControlMirror::Append& a : mirror_.TakeAppends()) {
    auto w = windows_.find(a.window);
    if (w == windows_.end()) continue;
    auto c = w->second.find(a.control);
    if (c == w->second.end()) continue;
    c->second.text += a.text;
    Notify({a.window, a.control, Property::kText, std::move(a.text), true, 0});
  }
  making_appends_ = false;
}

bool HeadlessToolkit::Mirrored(ControlKind kind, Property p) {
  if (p == Property::kText) return kind == ControlKind::kEditBox;
  if (p == Property::kSelected)
    return kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton;
  return false;
}

void HeadlessToolkit::MirrorFlag(std::string_view window, std::string_view control,
                                 const Control& c) {
  if (Mirrored(c.kind, Property::kSelected)) mirror_.StoreFlag(window, control, c.selected);
}

void HeadlessToolkit::SetObserver(Observer observer) {
  InvokeAndWait([&] { observer_ = std::move(observer); });
}

void HeadlessToolkit::SetMessageAnswerer(MessageAnswerer answerer) {
  InvokeAndWait([&] { answerer_ = std::move(answerer); });
}

std::vector<Text> HeadlessToolkit::Messages() {
  std::vector<Text> result;
  InvokeAndWait([&] { result = messages_; });
  return result;
}

Text HeadlessToolkit::Clipboard() {
  Text result;
  InvokeAndWait([&] { result = clipboard_; });
  return result;
}

bool HeadlessToolkit::Build(const WindowLayout& layout) {
  if (windows_.count(layout.name) != 0 || !ValidateWindowLayout(layout)) return false;
  Window window;
  Control& itself = window[std::string(kWindowItself)];
  itself.kind = ControlKind::kWindow;
  itself.text = layout.caption;
  itself.width = layout.width;
  itself.height = layout.height;
  itself.escape_closes = layout.escape_closes;
  for (const ControlLayout& row : layout.controls) {
    Control& c = window[row.name];
    c.kind = row.kind;
    c.parent = row.parent;
    c.text = row.text;
    c.disabled = row.disabled;
    c.visible = row.visible;
    c.selected = row.selected;
    c.left = row.left;
    c.top = row.top;
    c.width = row.width;
    c.height = row.height;
  }
  for (const auto& [name, c] : window) {
    if (Mirrored(c.kind, Property::kText)) mirror_.StoreText(layout.name, name, c.text);
    MirrorFlag(layout.name, name, c);
  }
  windows_.emplace(layout.name, std::move(window));
  return true;
}

bool HeadlessToolkit::LoadWindow(const WindowLayout& layout) {
  bool loaded = false;
  InvokeAndWait([&] {
    loaded = Build(layout);
    if (loaded) RaiseHere(layout.name, kWindowItself, Event::kCreated, {});
  });
  return loaded;
}

void HeadlessToolkit::CloseWindow(std::string_view window) {
  InvokeAndWait([&] { CloseHere(window); });
}

void HeadlessToolkit::CloseHere(std::string_view window) {
  // The will-be-destroyed handler may close the window again: it closes once.
  if (windows_.find(window) == windows_.end() || closing_.count(window) != 0) return;
  std::string name(window);
  closing_.insert(name);
  RaiseHere(name, kWindowItself, Event::kWillBeDestroyed, {});
  windows_.erase(name);
  mirror_.ForgetWindow(name);
  closing_.erase(name);
}

bool HeadlessToolkit::ShowWindowModal(const WindowLayout& layout) {
  bool shown = false;
  InvokeAndWait([&] {
    if (!Build(layout)) return;
    shown = true;
    modal_stack_.push_back(layout.name);
    RaiseHere(layout.name, kWindowItself, Event::kCreated, {});
    // Serve events, other threads' calls among them, until the window has been closed.
    while (windows_.count(layout.name) != 0) g_main_context_iteration(loop_->context, TRUE);
    modal_stack_.pop_back();
  });
  return shown;
}

void HeadlessToolkit::RunUntilNoWindow() {
  if (IsUiThread()) {
    while (!windows_.empty()) g_main_context_iteration(loop_->context, TRUE);
    ending_ = true;
    return;
  }
  // Another thread waits for the UI thread to report that the last window has gone.
  std::mutex mutex;
  std::condition_variable cv;
  bool none = false;
  std::function<void()> check = [&] {
    if (!windows_.empty()) return;
    ending_ = true;
    std::lock_guard<std::mutex> lock(mutex);
    none = true;
    cv.notify_one();
  };
  while (true) {
    if (!InvokeAndWait(check)) return;  // the program is ending: no window is left
    std::unique_lock<std::mutex> lock(mutex);
    if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return none; })) return;
  }
}

bool HeadlessToolkit::IsLoaded(std::string_view window) const {
  bool loaded = false;
  const_cast<HeadlessToolkit*>(this)->InvokeAndWait(
      [&] { loaded = windows_.find(window) != windows_.end(); });
  return loaded;
}

bool HeadlessToolkit::HasControl(std::string_view window, std::string_view control) const {
  bool has = false;
  const_cast<HeadlessToolkit*>(this)->InvokeAndWait([&] {
    auto it = windows_.find(window);
    has = it != windows_.end() && it->second.find(control) != it->second.end();
  });
  return has;
}

HeadlessToolkit::Control& HeadlessToolkit::Find(std::string_view window, std::string_view control) {
  auto w = windows_.find(window);
  if (w != windows_.end()) {
    auto c = w->second.find(control);
    if (c != w->second.end()) return c->second;
  }
  ReportRuntimeError(0, texts::kErrWindowNotLoaded);
}

HeadlessToolkit::Control& HeadlessToolkit::FindWith(std::string_view window,
                                                    std::string_view control, Property p,
                                                    PropertyClass as) {
  Control& c = Find(window, control);
  RequireProperty(c.kind, window, control, p, as);
  return c;
}

Text* HeadlessToolkit::TextOf(Control& c, Property p) {
  if (p == Property::kStatusText) return &c.status;
  if (p == Property::kTitle) return &c.title;
  if (p == Property::kText || p == Property::kCaption || p == Property::kAddress) return &c.text;
  return nullptr;
}

bool* HeadlessToolkit::FlagOf(Control& c, Property p) {
  if (p == Property::kDisabled) return &c.disabled;
  if (p == Property::kVisible) return &c.visible;
  if (p == Property::kSelected) return &c.selected;
  return nullptr;
}

int* HeadlessToolkit::PositionOf(Control& c, Property p) {
  if (p == Property::kLeft) return &c.left;
  if (p == Property::kTop) return &c.top;
  if (p == Property::kWidth) return &c.width;
  if (p == Property::kHeight) return &c.height;
  return nullptr;
}

void HeadlessToolkit::Notify(PropertyChange change) {
  if (observer_) observer_(change);
}

Text HeadlessToolkit::GetText(std::string_view window, std::string_view control, Property p) {
  Text result;
  // The mirror holds the value with every append made so far: no need to ask the UI thread.
  if (p == Property::kText && (IsUiThread() || !ending_) &&
      mirror_.ReadText(window, control, &result)) {
    return result;
  }
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kText);
    Text* text = TextOf(c, p);
    result = *text;
  });
  return result;
}

void HeadlessToolkit::SetText(std::string_view window, std::string_view control, Property p,
                              const Text& value) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    RequireWritableProperty(c.kind, window, control, p, PropertyClass::kText);
    Text* text = TextOf(c, p);
    *text = value;
    if (Mirrored(c.kind, p)) mirror_.StoreText(window, control, value);
    Notify({std::string(window), std::string(control), p, value, false, 0});
  });
}

bool HeadlessToolkit::GetFlag(std::string_view window, std::string_view control, Property p) {
  bool result = false;
  if (p == Property::kSelected && (IsUiThread() || !ending_) &&
      mirror_.ReadFlag(window, control, &result)) {
    return result;
  }
  InvokeAndWait([&] {
    Control& c = FindWith(window, control, p, PropertyClass::kFlag);
    result = *FlagOf(c, p);
    // A window beneath a modal one takes no input: it counts as disabled.
    if (p == Property::kDisabled && c.kind == ControlKind::kWindow) {
      result = result || BeneathModal(window);
    }
  });
  return result;
}

void HeadlessToolkit::SetFlag(std::string_view window, std::string_view control, Property p,
                              bool value) {
  InvokeAndWait([&] {
    Control& c = FindWith(window, control, p, PropertyClass::kFlag);
    bool* flag = FlagOf(c, p);
    *flag = value;
    MirrorFlag(window, control, c);
    Notify({std::string(window), std::string(control), p, {}, false, value ? 1 : 0});
    if (p == Property::kSelected && value && c.kind == ControlKind::kRadioButton) {
      DeselectPartners(window, std::string(control));
    }
  });
}

// Radio buttons that share a parent form one group: one selected at a time.
void HeadlessToolkit::DeselectPartners(std::string_view window, const std::string& control) {
  Window& w = windows_.find(window)->second;
  const std::string parent = w[control].parent;
  for (auto& [name, c] : w) {
    if (name == control || c.kind != ControlKind::kRadioButton || c.parent != parent) continue;
    if (!c.selected) continue;
    c.selected = false;
    MirrorFlag(window, name, c);
    Notify({std::string(window), name, Property::kSelected, {}, false, 0});
  }
}

int HeadlessToolkit::GetPosition(std::string_view window, std::string_view control, Property p) {
  int result = 0;
  InvokeAndWait([&] {
    int* position = PositionOf(FindWith(window, control, p, PropertyClass::kPosition), p);
    result = *position;
  });
  return result;
}

void HeadlessToolkit::SetPosition(std::string_view window, std::string_view control, Property p,
                                  int value) {
  InvokeAndWait([&] {
    int* position = PositionOf(FindWith(window, control, p, PropertyClass::kPosition), p);
    *position = value;
    Notify({std::string(window), std::string(control), p, {}, false, value});
  });
}

void HeadlessToolkit::PostQueuedAppends() {
  std::shared_ptr<Lifeline> line = append_line_;
  PostToContextAfter(loop_->context, kAppendDelayMs, [line] { line->Run(); });
}

// Every append to a mirrored box passes through the mirror's queue, from any thread, so that
// the box and its copy take the appends in one order.
void HeadlessToolkit::AppendText(std::string_view window, std::string_view control,
                                 const Text& text) {
  if (!IsUiThread()) {
    // Queued without waiting; the UI thread makes it within a frame, or before any call it
    // serves. A box whose text is not mirrored (a wrong name) takes the waiting path, which
    // reports the error.
    if (ending_) return;
    bool first = false;
    if (mirror_.QueueAppend(window, control, text, &first)) {
      if (first) PostQueuedAppends();
      return;
    }
  }
  InvokeAndWait([&] {
    Control& c = FindWith(window, control, Property::kText, PropertyClass::kText);
    bool first = false;
    if (!mirror_.QueueAppend(window, control, text, &first)) {
      c.text += text;
      Notify({std::string(window), std::string(control), Property::kText, text, true, 0});
    } else if (!making_appends_) {
      MakeQueuedAppends();
    } else if (first) {
      PostQueuedAppends();  // an observer appends while appends are made: after them
    }
  });
}

void HeadlessToolkit::AddStatusPane(std::string_view window, std::string_view control,
                                    const Text& text, int /*width*/) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    RequireStatusBar(c.kind, window, control);
    c.panes.push_back(text);
  });
}

Text HeadlessToolkit::GetPaneText(std::string_view window, std::string_view control, int pane) {
  Text result;
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    RequireStatusBar(c.kind, window, control);
    if (pane >= 0 && pane < static_cast<int>(c.panes.size())) result = c.panes[pane];
  });
  return result;
}

void HeadlessToolkit::SetPaneText(std::string_view window, std::string_view control, int pane,
                                  const Text& text) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    RequireStatusBar(c.kind, window, control);
    if (pane >= 0 && pane < static_cast<int>(c.panes.size())) c.panes[pane] = text;
  });
}

void HeadlessToolkit::ShowMessage(const Text& text) {
  InvokeAndWait([&] {
    messages_.push_back(text);
    if (answerer_) answerer_(text);
  });
}

bool HeadlessToolkit::SetClipboardText(const Text& text) {
  return InvokeAndWait([&] { clipboard_ = text; });
}

void HeadlessToolkit::Bind(std::string_view window, std::string_view control, Event event,
                           Handler handler) {
  InvokeAndWait([&] {
    handlers_[{std::string(window), std::string(control), event}] = std::move(handler);
  });
}

void HeadlessToolkit::Raise(std::string_view window, std::string_view control, Event event,
                            const EventArgs& args) {
  InvokeAndWait([&] { RaiseHere(window, control, event, args); });
}

void HeadlessToolkit::Click(std::string_view window, std::string_view control) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    if (AnyWindowDisabled(window)) return;
    // A control in a disabled box is as disabled as the box.
    for (const Control* on = &c; on != nullptr;) {
      if (on->disabled) return;
      on = on->parent.empty() ? nullptr : &Find(window, on->parent);
    }
    // A click presses a radio button and toggles a check box, as on a screen.
    if (c.kind == ControlKind::kRadioButton) {
      c.selected = true;
      MirrorFlag(window, control, c);
      DeselectPartners(window, std::string(control));
    } else if (c.kind == ControlKind::kCheckBox) {
      c.selected = !c.selected;
      MirrorFlag(window, control, c);
    }
    RaiseHere(window, control, Event::kClicked, {});
  });
}

void HeadlessToolkit::PressKey(std::string_view window, int key) {
  InvokeAndWait([&] {
    Find(window, kWindowItself);
    if (BeneathModal(window)) return;
    EventArgs args;
    args.key = key;
    RaiseHere(window, kWindowItself, Event::kKeyPressed, args);
    auto w = windows_.find(window);
    if (key != kKeyEscape || w == windows_.end()) return;
    if (!w->second[std::string(kWindowItself)].escape_closes) return;
    RaiseHere(window, kWindowItself, Event::kCloseRequested, {});
    CloseHere(window);
  });
}

bool HeadlessToolkit::BeneathModal(std::string_view window) const {
  return !modal_stack_.empty() && modal_stack_.back() != window;
}

// A window under a modal one takes no clicks, nor does a disabled window.
bool HeadlessToolkit::AnyWindowDisabled(std::string_view window) {
  return BeneathModal(window) || Find(window, kWindowItself).disabled;
}

void HeadlessToolkit::RaiseHere(std::string_view window, std::string_view control, Event event,
                                const EventArgs& args) {
  auto it = handlers_.find({std::string(window), std::string(control), event});
  if (it == handlers_.end()) return;
  // A copy: the handler may rebind itself.
  Handler handler = it->second;
  handler(args);
}

}  // namespace lanzhou
