#include "platform/toolkit/headless_toolkit.h"

#include <glib.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/toolkit/context_call.h"
#include "platform/toolkit/glib_events.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

// The UI thread: a main loop over a context of its own, pushed as that thread's default so
// that ProcessEvents and DelayWithEvents called from a handler dispatch it.
struct HeadlessToolkit::Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* main_loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  Loop() {
    thread = std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(main_loop);
      g_main_context_pop_thread_default(context);
    });
  }
  ~Loop() {
    g_main_loop_quit(main_loop);
    thread.join();
    g_main_loop_unref(main_loop);
    g_main_context_unref(context);
  }
};

namespace {

[[noreturn]] void Misuse(std::string_view window, std::string_view control, Property p) {
  std::fprintf(stderr, "toolkit misuse: control '%.*s' of window '%.*s' has no property %s\n",
               static_cast<int>(control.size()), control.data(), static_cast<int>(window.size()),
               window.data(), PropertyName(p));
  std::abort();
}

}  // namespace

HeadlessToolkit::HeadlessToolkit() : loop_(std::make_unique<Loop>()) {
  InstallGlibEventDispatcher();
}

HeadlessToolkit::~HeadlessToolkit() = default;

bool HeadlessToolkit::IsUiThread() const {
  return std::this_thread::get_id() == loop_->thread.get_id();
}

void HeadlessToolkit::InvokeAndWait(const std::function<void()>& task) {
  if (IsUiThread()) {
    task();
    return;
  }
  CallOnContext(loop_->context, task);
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
  if (windows_.count(layout.name) != 0) return false;
  Window window;
  Control& itself = window[std::string(kWindowItself)];
  itself.kind = ControlKind::kWindow;
  itself.text = layout.caption;
  itself.width = layout.width;
  itself.height = layout.height;
  itself.escape_closes = layout.escape_closes;
  for (const ControlLayout& row : layout.controls) {
    // A parent must be an earlier row, so the table can be built top-down by any backend.
    bool parent_known = row.parent.empty() || window.count(row.parent) != 0;
    if (row.name.empty() || window.count(row.name) != 0 || !parent_known) return false;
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
  InvokeAndWait([&] {
    if (windows_.find(window) == windows_.end()) return;
    RaiseHere(window, kWindowItself, Event::kCloseRequested, {});
    RaiseHere(window, kWindowItself, Event::kWillBeDestroyed, {});
    auto it = windows_.find(window);
    if (it != windows_.end()) windows_.erase(it);
  });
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
    return;
  }
  // Another thread waits for the UI thread to report that the last window has gone.
  std::mutex mutex;
  std::condition_variable cv;
  bool none = false;
  std::function<void()> check = [&] {
    if (!windows_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    none = true;
    cv.notify_one();
  };
  while (true) {
    InvokeAndWait(check);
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
                                                    std::string_view control, Property p) {
  Control& c = Find(window, control);
  if (!ControlHasProperty(c.kind, p)) Misuse(window, control, p);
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
  InvokeAndWait([&] {
    Text* text = TextOf(FindWith(window, control, p), p);
    if (text == nullptr) Misuse(window, control, p);
    result = *text;
  });
  return result;
}

void HeadlessToolkit::SetText(std::string_view window, std::string_view control, Property p,
                              const Text& value) {
  InvokeAndWait([&] {
    Text* text = TextOf(FindWith(window, control, p), p);
    if (text == nullptr) Misuse(window, control, p);
    *text = value;
    Notify({std::string(window), std::string(control), p, value, false, 0});
  });
}

bool HeadlessToolkit::GetFlag(std::string_view window, std::string_view control, Property p) {
  bool result = false;
  InvokeAndWait([&] {
    bool* flag = FlagOf(FindWith(window, control, p), p);
    if (flag == nullptr) Misuse(window, control, p);
    result = *flag;
  });
  return result;
}

void HeadlessToolkit::SetFlag(std::string_view window, std::string_view control, Property p,
                              bool value) {
  InvokeAndWait([&] {
    Control& c = FindWith(window, control, p);
    bool* flag = FlagOf(c, p);
    if (flag == nullptr) Misuse(window, control, p);
    *flag = value;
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
    Notify({std::string(window), name, Property::kSelected, {}, false, 0});
  }
}

int HeadlessToolkit::GetPosition(std::string_view window, std::string_view control, Property p) {
  int result = 0;
  InvokeAndWait([&] {
    int* position = PositionOf(FindWith(window, control, p), p);
    if (position == nullptr) Misuse(window, control, p);
    result = *position;
  });
  return result;
}

void HeadlessToolkit::SetPosition(std::string_view window, std::string_view control, Property p,
                                  int value) {
  InvokeAndWait([&] {
    int* position = PositionOf(FindWith(window, control, p), p);
    if (position == nullptr) Misuse(window, control, p);
    *position = value;
    Notify({std::string(window), std::string(control), p, {}, false, value});
  });
}

void HeadlessToolkit::AppendText(std::string_view window, std::string_view control,
                                 const Text& text) {
  InvokeAndWait([&] {
    FindWith(window, control, Property::kText).text += text;
    Notify({std::string(window), std::string(control), Property::kText, text, true, 0});
  });
}

void HeadlessToolkit::AddStatusPane(std::string_view window, std::string_view control,
                                    const Text& text, int /*width*/) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    if (c.kind != ControlKind::kStatusBar) Misuse(window, control, Property::kText);
    c.panes.push_back(text);
  });
}

Text HeadlessToolkit::GetPaneText(std::string_view window, std::string_view control, int pane) {
  Text result;
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    if (c.kind != ControlKind::kStatusBar) Misuse(window, control, Property::kText);
    if (pane >= 0 && pane < static_cast<int>(c.panes.size())) result = c.panes[pane];
  });
  return result;
}

void HeadlessToolkit::SetPaneText(std::string_view window, std::string_view control, int pane,
                                  const Text& text) {
  InvokeAndWait([&] {
    Control& c = Find(window, control);
    if (c.kind != ControlKind::kStatusBar) Misuse(window, control, Property::kText);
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
  InvokeAndWait([&] { clipboard_ = text; });
  return true;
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

// A window under a modal one takes no clicks, nor does a disabled window.
bool HeadlessToolkit::AnyWindowDisabled(std::string_view window) {
  if (!modal_stack_.empty() && modal_stack_.back() != window) return true;
  return Find(window, kWindowItself).disabled;
}

void HeadlessToolkit::RaiseHere(std::string_view window, std::string_view control, Event event,
                                const EventArgs& args) {
  if (event == Event::kClicked) {
    Control& c = Find(window, control);
    if (c.disabled || AnyWindowDisabled(window)) return;
    // A click presses a radio button and toggles a check box, as on a screen.
    if (c.kind == ControlKind::kRadioButton) {
      c.selected = true;
      DeselectPartners(window, std::string(control));
    } else if (c.kind == ControlKind::kCheckBox) {
      c.selected = !c.selected;
    }
  }
  auto it = handlers_.find({std::string(window), std::string(control), event});
  if (it != handlers_.end()) {
    // A copy: the handler may rebind itself.
    Handler handler = it->second;
    handler(args);
  }
  bool escape = event == Event::kKeyPressed && args.key == kKeyEscape;
  auto w = windows_.find(window);
  if (escape && w != windows_.end() && w->second[std::string(kWindowItself)].escape_closes) {
    CloseWindow(window);
  }
}

}  // namespace lanzhou
