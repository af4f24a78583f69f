#include "platform/toolkit/gtk_toolkit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/toolkit/context_call.h"
#include "platform/toolkit/control_mirror.h"
#include "platform/toolkit/glib_events.h"
#include "platform/toolkit/gtk/clipboard.h"
#include "platform/toolkit/gtk/dialogs.h"
#include "platform/toolkit/gtk/place.h"
#include "platform/toolkit/gtk/style.h"
#include "platform/toolkit/gtk/widgets.h"
#include "platform/toolkit/gtk/window_state.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

using gtk::Control;
using gtk::Window;
using HandlerKey = std::tuple<std::string, std::string, Event>;

struct GtkToolkit::State {
  GtkToolkit* owner = nullptr;
  std::thread::id ui_thread;
  std::map<std::string, Window, std::less<>> windows;
  std::map<HandlerKey, Handler> handlers;
  BrowserFactory browser_factory;
  // > 0 while the toolkit itself changes a widget: the signals that change emits are not the
  // user's doing and raise no event.
  int quiet = 0;
  bool clipboard_used = false;
  // The window LoadWindow is building is to be modal: it takes all input from the start.
  bool loading_modal = false;
  // The program is ending (toolkit.h): calls from other threads are dropped. `callers`
  // counts the other threads inside InvokeAndWait, counted before they read `ending`.
  std::atomic<bool> ending{false};
  std::atomic<int> callers{0};
  std::atomic<bool> destroying{false};  // the destructor has begun
  // The copies other threads read, and the appends they queued (control_mirror.h).
  ControlMirror mirror;
  std::shared_ptr<Lifeline> append_line;
  bool making_appends = false;
  // > 0 while the toolkit itself writes an edit box whose copy it keeps itself.
  int applying = 0;

  // Makes the appends other threads have queued, in order, each run to one box in one
  // insertion. UI thread; nothing while it is making them already.
  void MakeQueuedAppends() {
    if (making_appends || !mirror.HasAppends()) return;
    making_appends = true;
    ++applying;
    for (ControlMirror::Append& a : mirror.TakeAppends()) {
      Window* w = FindWindow(a.window);
      if (w == nullptr) continue;
      auto it = w->controls.find(a.control);
      if (it != w->controls.end()) gtk::AppendToEdit(it->second, a.text);
    }
    --applying;
    making_appends = false;
  }
  // Has the UI thread make the queued appends a frame from now. Any thread.
  void PostQueuedAppends() {
    std::shared_ptr<Lifeline> line = append_line;
    PostToContextAfter(g_main_context_default(), kAppendDelayMs, [line] { line->Run(); });
  }
  static constexpr unsigned kAppendDelayMs = 16;

  // Marks the end and serves the calls already on their way, as dropped calls, until no other
  // thread is inside InvokeAndWait. UI thread.
  void End() {
    ending = true;
    while (callers > 0) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::yield();
    }
  }

  Window* FindWindow(std::string_view name) {
    auto it = windows.find(name);
    return it == windows.end() ? nullptr : &it->second;
  }
  // The control, or the runtime error.
  Control& Find(std::string_view window, std::string_view control) {
    if (Window* w = FindWindow(window)) {
      auto it = w->controls.find(control);
      if (it != w->controls.end()) return it->second;
    }
    ReportRuntimeError(0, texts::kErrWindowNotLoaded);
  }
  GtkWidget* ParentPlace(Window& w, const Control& c) {
    return c.parent.empty() ? w.client : w.controls.find(c.parent)->second.place;
  }
};

namespace {

// The toolkit and the control a signal belongs to.
struct Target {
  GtkToolkit::State* state;
  std::string window;
  std::string control;
};

void FreeTarget(gpointer data, GClosure*) { delete static_cast<Target*>(data); }

void Connect(GtkWidget* widget, const char* signal, GCallback callback, GtkToolkit::State* state,
             std::string_view window, std::string_view control) {
  auto* target = new Target{state, std::string(window), std::string(control)};
  g_signal_connect_data(widget, signal, callback, target, FreeTarget, GConnectFlags(0));
}

// Runs `f` on the UI thread and hands back its result; on the UI thread at once, after the
// appends other threads have queued.
template <typename F>
auto OnUi(GtkToolkit& toolkit, F&& f) -> decltype(f()) {
  using Result = decltype(f());
  if constexpr (std::is_void_v<Result>) {
    toolkit.InvokeAndWait(f);
  } else {
    Result result{};
    toolkit.InvokeAndWait([&] { result = f(); });
    return result;
  }
}

// The key as handlers see it: Esc is 27, letters their upper-case code, as the platform's key
// codes have them.
int KeyCode(guint keyval) {
  if (keyval == GDK_KEY_Escape) return kKeyEscape;
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) return 13;
  guint32 unicode = gdk_keyval_to_unicode(keyval);
  if (unicode >= 'a' && unicode <= 'z') return static_cast<int>(unicode - 'a' + 'A');
  if (unicode > 0 && unicode < 0x80) return static_cast<int>(unicode);
  return static_cast<int>(keyval);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* t = static_cast<Target*>(data);
  t->state->owner->Raise(t->window, kWindowItself, Event::kCloseRequested);
  t->state->owner->CloseWindow(t->window);
  return TRUE;
}

// A key in the window: kKeyPressed, and Esc closes a window whose table says so, its
// kCloseRequested first. True when the key closed the window.
bool KeyDown(GtkToolkit::State* state, const std::string& window, int key) {
  EventArgs args;
  args.key = key;
  state->owner->Raise(window, kWindowItself, Event::kKeyPressed, args);
  Window* w = state->FindWindow(window);
  if (key != kKeyEscape || w == nullptr || !w->layout.escape_closes) return false;
  state->owner->Raise(window, kWindowItself, Event::kCloseRequested);
  state->owner->CloseWindow(window);
  return true;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* t = static_cast<Target*>(data);
  return KeyDown(t->state, t->window, KeyCode(event->keyval)) ? TRUE : FALSE;
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* t = static_cast<Target*>(data);
  Window* w = t->state->FindWindow(t->window);
  if (w == nullptr) return FALSE;
  GdkRectangle outer{};
  gtk_window_get_position(GTK_WINDOW(widget), &outer.x, &outer.y);
  outer.width = event->width + kFrameWidth;
  outer.height = event->height + kFrameHeight;
  if (gdk_rectangle_equal(&outer, &w->last_outer)) return FALSE;
  w->last_outer = outer;
  EventArgs args;
  args.left = outer.x;
  args.top = outer.y;
  args.width = outer.width;
  args.height = outer.height;
  t->state->owner->Raise(t->window, kWindowItself, Event::kPositionChanged, args);
  return FALSE;
}

void OnClicked(GtkButton* button, gpointer data) {
  auto* t = static_cast<Target*>(data);
  if (t->state->quiet > 0) return;
  // Pressing a radio button makes GTK click the partner it releases: not the user's click.
  if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
    return;
  }
  t->state->owner->Raise(t->window, t->control, Event::kClicked);
}

// An edit box changed by the user (typing, pasting): its copy follows.
void OnEditChanged(gpointer, gpointer data) {
  auto* t = static_cast<Target*>(data);
  if (t->state->applying > 0) return;
  Window* w = t->state->FindWindow(t->window);
  if (w == nullptr) return;
  auto it = w->controls.find(t->control);
  if (it == w->controls.end()) return;
  t->state->mirror.StoreShownText(t->window, t->control,
                                  gtk::ReadText(*w, it->second, Property::kText));
}

// A check box or radio button pressed or released, by the user or the program.
void OnToggled(GtkToggleButton* button, gpointer data) {
  auto* t = static_cast<Target*>(data);
  t->state->mirror.StoreFlag(t->window, t->control, gtk_toggle_button_get_active(button));
}

// Keeps the copies of a loaded window's edit box texts and selections, and connects the
// signals that keep them up to date.
void MirrorWindow(GtkToolkit::State* state, Window& w) {
  const std::string& window = w.layout.name;
  for (auto& [name, c] : w.controls) {
    if (c.kind == ControlKind::kEditBox) {
      state->mirror.StoreText(window, name, gtk::ReadText(w, c, Property::kText));
      gpointer changes =
          GTK_IS_ENTRY(c.content)
              ? static_cast<gpointer>(c.content)
              : static_cast<gpointer>(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.content)));
      auto* target = new Target{state, window, name};
      g_signal_connect_data(changes, "changed", G_CALLBACK(OnEditChanged), target, FreeTarget,
                            GConnectFlags(0));
    } else if (c.kind == ControlKind::kCheckBox || c.kind == ControlKind::kRadioButton) {
      state->mirror.StoreFlag(window, name, gtk::ReadSelected(c));
      Connect(c.content, "toggled", G_CALLBACK(OnToggled), state, window, name);
    }
  }
}

// Shape boxes have windows of their own; a window shown later (a button's input window when
// the button is shown again) would lie above them, so they are raised again, in table order.
void RaisePanels(Window& w) {
  for (const ControlLayout& row : w.layout.controls) {
    if (row.kind != ControlKind::kShapeBox) continue;
    GtkWidget* panel = w.controls.find(row.name)->second.outer;
    if (gtk_widget_get_mapped(panel)) gdk_window_raise(gtk_widget_get_window(panel));
  }
}

// The platform's frame: a caption and a border, a close box, a maximise box when the table
// asks for one, and a border the user can drag only on a resizable window.
void SetFrameFunctions(Window& w) {
  GdkWindow* gdk_window = gtk_widget_get_window(w.window);
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
  if (w.layout.maximize_box) {
    functions |= GDK_FUNC_MAXIMIZE;
    decorations |= GDK_DECOR_MAXIMIZE;
  }
  if (w.layout.resizable) {
    functions |= GDK_FUNC_RESIZE;
    decorations |= GDK_DECOR_RESIZEH;
  }
  gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
  gdk_window_set_decorations(gdk_window, static_cast<GdkWMDecoration>(decorations));
}

void MakeToplevel(Window& w) {
  const WindowLayout& layout = w.layout;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_style_context_add_class(gtk_widget_get_style_context(w.window), gtk::kWindowClass);
  gtk_window_set_title(GTK_WINDOW(w.window), gtk::Utf8(layout.caption).c_str());
  gtk_window_set_type_hint(GTK_WINDOW(w.window), GDK_WINDOW_TYPE_HINT_NORMAL);
  int client_width = std::max(layout.width - kFrameWidth, 1);
  int client_height = std::max(layout.height - kFrameHeight, 1);
  w.client = gtk::NewPlace(false);
  gtk_container_add(GTK_CONTAINER(w.window), w.client);
  // A window with a maximise box must be resizable for GTK to maximise it; its frame
  // functions still keep the user from dragging the border unless the table allows it.
  bool grows = layout.resizable || layout.maximize_box;
  gtk_window_set_resizable(GTK_WINDOW(w.window), grows);
  if (grows) {
    gtk_window_set_default_size(GTK_WINDOW(w.window), client_width, client_height);
  } else {
    gtk_widget_set_size_request(w.client, client_width, client_height);
  }
  if (layout.centred) gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
}

}  // namespace

namespace {

// A browser control's web view, made when its window is built, takes the placeholder's place,
// size, name and states. Without a factory, or when the engine cannot start, the placeholder
// stays and keeps the address.
void PlugBrowserView(GtkToolkit::State& state, Window& w, const std::string& control) {
  if (!state.browser_factory) return;
  Control& c = w.controls.find(control)->second;
  GtkToolkit* owner = state.owner;
  std::string window = w.layout.name;
  c.view = state.browser_factory([owner, window, control](Event e, const EventArgs& a) {
    owner->Raise(window, control, e, a);
  });
  if (c.view == nullptr) return;
  GtkWidget* place = state.ParentPlace(w, c);
  GdkRectangle box = gtk::PlaceOf(place, c.outer);
  GtkWidget* widget = GTK_WIDGET(c.view->Widget());
  gtk_widget_set_visible(widget, gtk_widget_get_visible(c.outer));
  gtk_widget_set_sensitive(widget, gtk_widget_get_sensitive(c.outer));
  gtk_widget_set_name(widget, gtk_widget_get_name(c.outer));
  gtk_widget_destroy(c.outer);
  gtk::PutInPlace(place, widget, box.x, box.y, box.width, box.height);
  c.outer = widget;
  if (!c.address.empty()) c.view->Navigate(c.address);
}

// Moves a window's web views out of its controls into `views`. Deleting a view may serve the
// main loop (a web view finishes its stores then) and raise its events meanwhile; its widget
// stays in place until the window is destroyed.
void TakeBrowserViews(Window& w, std::vector<std::unique_ptr<BrowserControlView>>* views) {
  for (auto& [control, c] : w.controls) {
    if (c.view != nullptr) views->push_back(std::move(c.view));
  }
}

}  // namespace

// ---- Life

GtkToolkit::GtkToolkit() : state_(std::make_unique<State>()) {
  state_->owner = this;
  state_->ui_thread = std::this_thread::get_id();
  State* state = state_.get();
  state_->append_line = std::make_shared<Lifeline>([state] {
    if (!state->ending) state->MakeQueuedAppends();
  });
}

std::unique_ptr<GtkToolkit> GtkToolkit::Create(std::string* why) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    if (why != nullptr) {
      *why = std::string("cannot open the display") + (display != nullptr
                                                           ? std::string(" '") + display + "'"
                                                           : std::string(": DISPLAY is not set"));
    }
    return nullptr;
  }
  gtk::InstallBaseStyle();
  // ProcessEvents and DelayWithEvents serve the windows' main context on the UI thread.
  InstallGlibEventDispatcher();
  std::unique_ptr<GtkToolkit> toolkit(new GtkToolkit());
  GtkToolkit* self = toolkit.get();
  SetRuntimeErrorSink([self](const Text& text) {
    // Shown on the UI thread whichever thread raised it; while the toolkit is destroyed, or
    // when a worker's call is dropped at the end, the message goes where the runtime would
    // write it without windows.
    bool shown = !self->state_->destroying && self->InvokeAndWait([&] {
      gtk::RunMessageBox(gtk::Utf8(texts::kErrorCaption), gtk::Utf8(text), "dialog-error");
    });
    if (!shown) {
      std::string utf8 = gtk::Utf8(text);
      std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    }
  });
  return toolkit;
}

GtkToolkit::~GtkToolkit() {
  state_->append_line->Cut();
  state_->destroying = true;
  state_->End();
  SetRuntimeErrorSink(nullptr);
  // Every web view finishes while every window is still there; a handler run meanwhile may
  // close a window, so the map is walked only afterwards.
  std::vector<std::unique_ptr<BrowserControlView>> views;
  for (auto& [name, w] : state_->windows) TakeBrowserViews(w, &views);
  views.clear();
  for (auto& [name, w] : state_->windows) {
    for (auto& [parent, none] : w.radio_none) gtk_widget_destroy(none), g_object_unref(none);
    gtk_widget_destroy(w.window);
  }
  state_->windows.clear();
  if (state_->clipboard_used) gtk::KeepClipboardAfterExit();
}

void GtkToolkit::SetBrowserFactory(BrowserFactory factory) {
  OnUi(*this, [&] { state_->browser_factory = std::move(factory); });
}

GtkWidget* GtkToolkit::WidgetOf(std::string_view window, std::string_view control) {
  return OnUi(*this, [&]() -> GtkWidget* {
    Window* w = state_->FindWindow(window);
    if (w == nullptr) return nullptr;
    auto it = w->controls.find(control);
    return it == w->controls.end() ? nullptr : it->second.outer;
  });
}

// ---- Threads

bool GtkToolkit::IsUiThread() const { return std::this_thread::get_id() == state_->ui_thread; }

bool GtkToolkit::InvokeAndWait(const std::function<void()>& task) {
  if (IsUiThread()) {
    state_->MakeQueuedAppends();
    task();
    return true;
  }
  // Once the windows are gone nothing serves the context any more: a late call from a worker
  // is dropped rather than wait for ever, and one that was posted before runs no more.
  State* state = state_.get();
  ++state->callers;
  bool ran = false;
  if (!state->ending) {
    CallOnContext(g_main_context_default(), [state, &task, &ran] {
      if (state->ending) return;
      state->MakeQueuedAppends();
      task();
      ran = true;
    });
  }
  --state->callers;
  return ran;
}

// ---- Windows

bool GtkToolkit::LoadWindow(const WindowLayout& layout) {
  return OnUi(*this, [&] {
    if (state_->FindWindow(layout.name) != nullptr || !ValidateWindowLayout(layout)) return false;
    Window w;
    w.layout = layout;
    MakeToplevel(w);
    bool built = std::all_of(layout.controls.begin(), layout.controls.end(),
                             [&](const ControlLayout& row) { return gtk::BuildControl(w, row); });
    if (!built) {
      for (auto& [parent, none] : w.radio_none) gtk_widget_destroy(none), g_object_unref(none);
      gtk_widget_destroy(w.window);
      return false;
    }
    Control& itself = w.controls[std::string(kWindowItself)];
    itself.kind = ControlKind::kWindow;
    itself.outer = itself.content = w.window;
    Window& loaded = state_->windows.emplace(layout.name, std::move(w)).first->second;
    for (const ControlLayout& row : layout.controls) {
      if (row.kind == ControlKind::kBrowser) PlugBrowserView(*state_, loaded, row.name);
    }
    MirrorWindow(state_.get(), loaded);
    Connect(loaded.window, "delete-event", G_CALLBACK(OnDeleteEvent), state_.get(), layout.name,
            "");
    Connect(loaded.window, "key-press-event", G_CALLBACK(OnKeyPress), state_.get(), layout.name,
            "");
    Connect(loaded.window, "configure-event", G_CALLBACK(OnConfigure), state_.get(), layout.name,
            "");
    for (const ControlLayout& row : layout.controls) {
      ControlKind k = row.kind;
      if (k == ControlKind::kButton || k == ControlKind::kRadioButton ||
          k == ControlKind::kCheckBox) {
        Connect(loaded.controls[row.name].outer, "clicked", G_CALLBACK(OnClicked), state_.get(),
                layout.name, row.name);
      }
    }
    gtk_widget_show(loaded.client);
    if (state_->loading_modal) gtk_window_set_modal(GTK_WINDOW(loaded.window), TRUE);
    state_->loading_modal = false;
    gtk_widget_realize(loaded.window);
    SetFrameFunctions(loaded);
    gtk_widget_show(loaded.window);
    Raise(layout.name, kWindowItself, Event::kCreated);
    return true;
  });
}

void GtkToolkit::CloseWindow(std::string_view window) {
  OnUi(*this, [&] {
    Window* w = state_->FindWindow(window);
    if (w == nullptr || w->layout.name.empty()) return;
    // The will-be-destroyed handler may serve events (a second close among them): the window
    // is marked as closing by emptying its name, and closes once.
    std::string name = w->layout.name;
    w->layout.name.clear();
    Raise(name, kWindowItself, Event::kWillBeDestroyed);
    // The window disappears at once. The web views then finish their stores, serving the main
    // loop for a while: their events and the handlers they call still find the window, which
    // leaves the map only afterwards.
    std::vector<std::unique_ptr<BrowserControlView>> views;
    if (Window* still = state_->FindWindow(name)) {
      gtk_widget_hide(still->window);
      TakeBrowserViews(*still, &views);
    }
    views.clear();
    auto node = state_->windows.extract(name);
    if (node.empty()) return;
    state_->mirror.ForgetWindow(name);
    Window& closing = node.mapped();
    for (auto& [parent, none] : closing.radio_none) gtk_widget_destroy(none), g_object_unref(none);
    gtk_widget_destroy(closing.window);
  });
}

bool GtkToolkit::ShowWindowModal(const WindowLayout& layout) {
  return OnUi(*this, [&] {
    std::vector<std::string> below;
    for (auto& [name, w] : state_->windows) {
      below.push_back(name);
      ++w.modal_above;
    }
    auto release_below = [&] {
      for (const std::string& name : below) {
        if (Window* w = state_->FindWindow(name)) --w->modal_above;
      }
    };
    // The modal window takes all input of the program until it closes.
    state_->loading_modal = true;
    bool loaded = LoadWindow(layout);
    state_->loading_modal = false;
    if (!loaded) {
      release_below();
      return false;
    }
    while (state_->FindWindow(layout.name) != nullptr) g_main_context_iteration(nullptr, TRUE);
    release_below();
    return true;
  });
}

void GtkToolkit::RunUntilNoWindow() {
  OnUi(*this, [&] {
    while (!state_->windows.empty()) g_main_context_iteration(nullptr, TRUE);
    // The program is ending: calls from other threads are dropped from now on. What it put on
    // the clipboard goes to a clipboard manager, where one runs, so that it can still be
    // pasted afterwards.
    state_->End();
    if (state_->clipboard_used) gtk::KeepClipboardAfterExit();
  });
}

bool GtkToolkit::IsLoaded(std::string_view window) const {
  auto* self = const_cast<GtkToolkit*>(this);
  return OnUi(*self, [&] { return state_->FindWindow(window) != nullptr; });
}

bool GtkToolkit::HasControl(std::string_view window, std::string_view control) const {
  auto* self = const_cast<GtkToolkit*>(this);
  return OnUi(*self, [&] {
    Window* w = state_->FindWindow(window);
    return w != nullptr && w->controls.find(control) != w->controls.end();
  });
}

// ---- Properties

Text GtkToolkit::GetText(std::string_view window, std::string_view control, Property p) {
  // Another thread reads an edit box's copy, which holds every append made so far.
  if (p == Property::kText && !IsUiThread()) {
    Text text;
    if (state_->ending) return text;
    if (state_->mirror.ReadText(window, control, &text)) return text;
  }
  return OnUi(*this, [&] {
    const Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kText);
    return gtk::ReadText(*state_->FindWindow(window), c, p);
  });
}

void GtkToolkit::SetText(std::string_view window, std::string_view control, Property p,
                         const Text& value) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireWritableProperty(c.kind, window, control, p, PropertyClass::kText);
    Window& w = *state_->FindWindow(window);
    state_->applying += 1;
    gtk::WriteText(w, c, p, value);
    state_->applying -= 1;
    if (c.kind == ControlKind::kEditBox && p == Property::kText) {
      state_->mirror.StoreShownText(window, control, gtk::ReadText(w, c, p));
    }
    if (p == Property::kAddress && c.view != nullptr) c.view->Navigate(value);
  });
}

bool GtkToolkit::GetFlag(std::string_view window, std::string_view control, Property p) {
  if (p == Property::kSelected && !IsUiThread()) {
    bool selected = false;
    if (state_->ending) return false;
    if (state_->mirror.ReadFlag(window, control, &selected)) return selected;
  }
  return OnUi(*this, [&] {
    const Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kFlag);
    switch (p) {
      case Property::kDisabled:
        if (c.kind == ControlKind::kWindow) {
          const Window& w = *state_->FindWindow(window);
          return w.disabled || w.modal_above > 0;
        }
        return !gtk_widget_get_sensitive(c.outer);
      case Property::kVisible:
        return static_cast<bool>(gtk_widget_get_visible(c.outer));
      default:
        return gtk::ReadSelected(c);
    }
  });
}

void GtkToolkit::SetFlag(std::string_view window, std::string_view control, Property p,
                         bool value) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kFlag);
    Window& w = *state_->FindWindow(window);
    switch (p) {
      case Property::kDisabled:
        if (c.kind == ControlKind::kWindow) {
          w.disabled = value;
          gtk_widget_set_sensitive(w.client, !value);
        } else {
          gtk_widget_set_sensitive(c.outer, !value);
        }
        break;
      case Property::kVisible:
        gtk_widget_set_visible(c.outer, value);
        if (value) RaisePanels(w);
        break;
      default:
        state_->quiet += 1;
        gtk::WriteSelected(w, c, value);
        state_->quiet -= 1;
        break;
    }
  });
}

int GtkToolkit::GetPosition(std::string_view window, std::string_view control, Property p) {
  return OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kPosition);
    Window& w = *state_->FindWindow(window);
    GdkRectangle box{};
    if (c.kind == ControlKind::kWindow) {
      gtk_window_get_position(GTK_WINDOW(w.window), &box.x, &box.y);
      gtk_window_get_size(GTK_WINDOW(w.window), &box.width, &box.height);
      if (!gtk_window_get_resizable(GTK_WINDOW(w.window))) {
        gtk_widget_get_size_request(w.client, &box.width, &box.height);
      }
      box.width += kFrameWidth;
      box.height += kFrameHeight;
    } else {
      box = gtk::PlaceOf(state_->ParentPlace(w, c), c.outer);
    }
    switch (p) {
      case Property::kLeft:
        return box.x;
      case Property::kTop:
        return box.y;
      case Property::kWidth:
        return box.width;
      default:
        return box.height;
    }
  });
}

void GtkToolkit::SetPosition(std::string_view window, std::string_view control, Property p,
                             int value) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, p, PropertyClass::kPosition);
    Window& w = *state_->FindWindow(window);
    if (c.kind == ControlKind::kWindow) {
      GtkWindow* gw = GTK_WINDOW(w.window);
      int x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(gw, &x, &y);
      gtk_window_get_size(gw, &width, &height);
      // A fixed-size window's client size is what was last asked for; the window itself may
      // not have taken it yet.
      if (!gtk_window_get_resizable(gw)) gtk_widget_get_size_request(w.client, &width, &height);
      if (p == Property::kLeft || p == Property::kTop) {
        gtk_window_move(gw, p == Property::kLeft ? value : x, p == Property::kTop ? value : y);
        return;
      }
      int client = std::max(value - (p == Property::kWidth ? kFrameWidth : kFrameHeight), 1);
      if (p == Property::kWidth)
        width = client;
      else
        height = client;
      if (!gtk_window_get_resizable(gw)) gtk_widget_set_size_request(w.client, width, height);
      gtk_window_resize(gw, width, height);
      return;
    }
    GtkWidget* place = state_->ParentPlace(w, c);
    GdkRectangle box = gtk::PlaceOf(place, c.outer);
    int width = 0, height = 0;
    gtk_widget_get_size_request(c.outer, &width, &height);
    switch (p) {
      case Property::kLeft:
        gtk::MoveInPlace(place, c.outer, value, box.y);
        break;
      case Property::kTop:
        gtk::MoveInPlace(place, c.outer, box.x, value);
        break;
      case Property::kWidth:
        width = value;
        break;
      default:
        height = value;
        break;
    }
    gtk_widget_set_size_request(c.outer, std::max(width, 0), std::max(height, 0));
    // A group box's frame follows the box's size.
    if (c.kind == ControlKind::kGroupBox) gtk_widget_set_size_request(c.content, width, height);
  });
}

// Every append to an edit box passes through the mirror's queue, from any thread, so that the
// box and its copy take the appends in one order.
void GtkToolkit::AppendText(std::string_view window, std::string_view control, const Text& text) {
  if (!IsUiThread()) {
    // Queued without waiting; a box whose text has no copy (a wrong name) takes the waiting
    // path, which reports the error.
    if (state_->ending) return;
    bool first = false;
    if (state_->mirror.QueueAppend(window, control, text, &first)) {
      if (first) state_->PostQueuedAppends();
      return;
    }
  }
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireProperty(c.kind, window, control, Property::kText, PropertyClass::kText);
    bool first = false;
    if (!state_->mirror.QueueAppend(window, control, text, &first)) {
      gtk::AppendToEdit(c, text);
    } else if (!state_->making_appends) {
      state_->MakeQueuedAppends();
    } else if (first) {
      state_->PostQueuedAppends();
    }
  });
}

// ---- Status bars

void GtkToolkit::AddStatusPane(std::string_view window, std::string_view control, const Text& text,
                               int width) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireStatusBar(c.kind, window, control);
    gtk::AddPane(c, text, width);
  });
}

Text GtkToolkit::GetPaneText(std::string_view window, std::string_view control, int pane) {
  return OnUi(*this, [&] {
    const Control& c = state_->Find(window, control);
    RequireStatusBar(c.kind, window, control);
    return gtk::ReadPane(c, pane);
  });
}

void GtkToolkit::SetPaneText(std::string_view window, std::string_view control, int pane,
                             const Text& text) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    RequireStatusBar(c.kind, window, control);
    gtk::WritePane(c, pane, text);
  });
}

// ---- Messages and the clipboard

void GtkToolkit::ShowMessage(const Text& text) {
  OnUi(*this,
       [&] { gtk::RunMessageBox(gtk::Utf8(texts::kMessageCaption), gtk::Utf8(text), nullptr); });
}

bool GtkToolkit::SetClipboardText(const Text& text) {
  return OnUi(*this, [&] {
    state_->clipboard_used = true;
    return gtk::PutTextOnClipboard(gtk::Utf8(text));
  });
}

// ---- Events

void GtkToolkit::Bind(std::string_view window, std::string_view control, Event event,
                      Handler handler) {
  OnUi(*this, [&] {
    state_->handlers[HandlerKey(std::string(window), std::string(control), event)] =
        std::move(handler);
  });
}

void GtkToolkit::Raise(std::string_view window, std::string_view control, Event event,
                       const EventArgs& args) {
  OnUi(*this, [&] {
    auto it = state_->handlers.find(HandlerKey(std::string(window), std::string(control), event));
    if (it == state_->handlers.end() || !it->second) return;
    // A copy: the handler may bind another handler in its place.
    Handler handler = it->second;
    handler(args);
  });
}

void GtkToolkit::Click(std::string_view window, std::string_view control) {
  OnUi(*this, [&] {
    Control& c = state_->Find(window, control);
    const Window& w = *state_->FindWindow(window);
    // The window's client area is insensitive while the window is disabled.
    if (w.disabled || w.modal_above > 0 || !gtk_widget_is_sensitive(c.outer)) return;
    // A button's own click toggles a check box or presses a radio button, and its signal
    // raises kClicked.
    if (GTK_IS_BUTTON(c.outer)) {
      gtk_button_clicked(GTK_BUTTON(c.outer));
      return;
    }
    Raise(window, control, Event::kClicked);
  });
}

void GtkToolkit::PressKey(std::string_view window, int key) {
  OnUi(*this, [&] {
    state_->Find(window, kWindowItself);
    if (state_->FindWindow(window)->modal_above > 0) return;
    KeyDown(state_.get(), std::string(window), key);
  });
}

}  // namespace lanzhou
