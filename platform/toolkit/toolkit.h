// The window toolkit interface: windows are loaded from a table of controls (window_layout.h),
// controls are addressed by window and control name, and handlers are bound by control and
// event. Backends: headless_toolkit.h (a property store on a UI thread of its own) and
// gtk_toolkit.h (real windows). Both keep every rule written here; one typed suite
// (toolkit_contract_test, in tests/platform/toolkit) checks them against both.
//
// Threads: every window lives on one UI thread. A call from any other thread is marshalled
// to the UI thread and returns when it has been handled there (invoke-and-wait), so calls
// issued one after the other land in that order. A call made on the UI thread (from a
// handler, say) runs at once. Handlers always run on the UI thread.
//
// Two kinds of call from another thread do not wait for the UI thread, so that a worker that
// reads the options and writes the log at every step does not wait for the windows:
// - GetText of an edit box's kText and GetFlag of a check box's or radio button's kSelected
//   read a copy that the UI thread keeps under a lock and stores whenever the value changes
//   (a Set call, Click, the user's typing or clicking): the read gives the value as the UI
//   thread last left it, and a change the UI thread has made is seen by the next read.
// - AppendText to an edit box is queued in order and returns at once. The UI thread makes
//   the queued appends about a frame later, a run of them to one box in one insertion, and in
//   any case before it runs any other call (from any thread, its own included): so a call
//   issued after an append finds it made, and the box ends with exactly the appended text.
//   A read of the box's text from any thread includes every append issued before it.
// Anything else (a name that is not loaded, a property of another kind) takes the waiting
// path, with its errors. Appends still queued when their window closes are dropped with it.
//
// The end: the program is ending once RunUntilNoWindow has returned (the last window has
// gone) and while the toolkit is destroyed. A call from another thread then is dropped,
// unrun, and so is one that was still waiting for the UI thread when the end began: it
// changes nothing and gives the empty value. InvokeAndWait returns false; GetText and
// GetPaneText return the empty text, GetFlag, IsLoaded, HasControl, LoadWindow,
// ShowWindowModal and SetClipboardText false, GetPosition 0; the Set calls, AppendText,
// AddStatusPane, CloseWindow, Bind, Raise, Click, PressKey and ShowMessage do nothing. Calls
// on the UI thread itself are never dropped. No thread may call once the destructor has
// returned.
//
// Failure: a call that names a window that is not loaded, or a control the window does not
// have, is the runtime error "指定窗口或窗口组件不存在或尚未载入" (it ends the process).
// Using a control for what its kind lacks (a button's text, an edit box's caption, setting a
// browser's title, a pane of what is no status bar), or a property through the calls of
// another class (GetFlag of kLeft), is a programming error: the process aborts with the
// message of ReportControlMisuse (window_layout.h), naming the control.
#ifndef PLATFORM_TOOLKIT_TOOLKIT_H_
#define PLATFORM_TOOLKIT_TOOLKIT_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/toolkit/window_layout.h"
#include "runtime/text.h"

namespace lanzhou {

// The control name that addresses the window itself (caption, size, events of the window).
inline constexpr std::string_view kWindowItself = "";

// What an event tells its handler. Only the fields its event names are set.
struct EventArgs {
  Text text;    // kTitleChanged, kStatusTextChanged: the new text (GBK); load events: the address
  int key = 0;  // kKeyPressed: the key, as a Key value
  // kPositionChanged: the window's outer place and size after the change.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Keys that handlers look at.
enum Key : int { kKeyEscape = 27 };

using Handler = std::function<void(const EventArgs&)>;

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // ---- Threads
  // True on the thread that runs the windows.
  virtual bool IsUiThread() const = 0;
  // Runs `task` on the UI thread and returns when it has run (at once on the UI thread): true.
  // False when the task was dropped unrun because the program is ending (see above). Every
  // property call from another thread goes through here.
  virtual bool InvokeAndWait(const std::function<void()>& task) = 0;

  // ---- Windows
  // Builds the window from its table, shows it (centred when the table says so) and raises
  // its kCreated event. False when the table is not valid (ValidateWindowLayout: a duplicate
  // or empty name, a parent that is not an earlier group box or shape box) or a window of that
  // name is loaded already.
  virtual bool LoadWindow(const WindowLayout& layout) = 0;
  // Closes the window: kWillBeDestroyed (the window and its controls are still there while
  // its handler runs), then the window is gone and later calls that name it are the runtime
  // error. Nothing happens when it is not loaded. The user's close box, and Esc in a window
  // whose table says `escape_closes` (PressKey), raise kCloseRequested and then do the same;
  // CloseWindow itself raises no kCloseRequested.
  virtual void CloseWindow(std::string_view window) = 0;
  // Loads the window (as LoadWindow) with every other window of the program disabled, and
  // returns after it has been closed; false when it could not be loaded. UI thread only.
  virtual bool ShowWindowModal(const WindowLayout& layout) = 0;
  // Serves events on the UI thread until no window is loaded.
  virtual void RunUntilNoWindow() = 0;
  virtual bool IsLoaded(std::string_view window) const = 0;
  virtual bool HasControl(std::string_view window, std::string_view control) const = 0;

  // ---- Properties (see ControlHasProperty for which kind has which)
  // kText, kCaption, kAddress, kStatusText, kTitle. A browser's kStatusText and kTitle are
  // read only (the engine sets them; empty without one): SetText on them is the programming
  // error.
  virtual Text GetText(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetText(std::string_view window, std::string_view control, Property p,
                       const Text& value) = 0;
  // kDisabled, kVisible, kSelected. Selecting a radio button deselects the other radio
  // buttons of its parent.
  virtual bool GetFlag(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetFlag(std::string_view window, std::string_view control, Property p,
                       bool value) = 0;
  // kLeft, kTop, kWidth, kHeight: pixels; a control's place inside its parent's client area,
  // a window's outer place and size on the screen.
  virtual int GetPosition(std::string_view window, std::string_view control, Property p) = 0;
  virtual void SetPosition(std::string_view window, std::string_view control, Property p,
                           int value) = 0;
  // As one step on the UI thread: puts the caret at the end of an edit box, scrolls it into
  // view and inserts `text` there. A missing window or control is the runtime error.
  virtual void AppendText(std::string_view window, std::string_view control, const Text& text) = 0;

  // ---- Status bars: panes numbered from 0, each `width` pixels wide (the last one may run on
  // to the bar's end). Panes that do not exist read as the empty text and ignore writes. A
  // call on a control that is no status bar is the programming error.
  virtual void AddStatusPane(std::string_view window, std::string_view control, const Text& text,
                             int width) = 0;
  virtual Text GetPaneText(std::string_view window, std::string_view control, int pane) = 0;
  virtual void SetPaneText(std::string_view window, std::string_view control, int pane,
                           const Text& text) = 0;

  // ---- Messages and the clipboard
  // A box captioned "信息：" with `text` (GBK) and an OK button only, no icon, modal over every
  // window of the program; returns when the user has closed it.
  virtual void ShowMessage(const Text& text) = 0;
  // Puts `text` (GBK) on the clipboard as plain text; true when the clipboard holds it.
  virtual bool SetClipboardText(const Text& text) = 0;

  // ---- Events
  // Binds (replaces) the handler of an event of a control (kWindowItself for the window's
  // own events). Binding to a window that is not loaded is allowed: handlers are kept by name,
  // so bind a window's kCreated handler before loading it.
  virtual void Bind(std::string_view window, std::string_view control, Event event,
                    Handler handler) = 0;
  // Runs the bound handler, if any, on the UI thread, and returns when it has run: how program
  // code raises an event. Nothing else happens: no check box toggles, a disabled control's
  // handler runs all the same, Esc closes nothing. The control need not exist.
  virtual void Raise(std::string_view window, std::string_view control, Event event,
                     const EventArgs& args = {}) = 0;
  // What a user's click on a button, radio button or check box does: nothing when the
  // control is disabled, or a box it lies in, or its window (a disabled window, or one beneath
  // a modal window); else a check box toggles, a radio button is selected (its partners
  // deselected), and then kClicked is raised. A missing window or control is the runtime
  // error.
  virtual void Click(std::string_view window, std::string_view control) = 0;
  // What a user's key in the window does (`key` as a Key value or an upper-case letter):
  // nothing beneath a modal window; else kKeyPressed is raised with the key, and Esc in a
  // window whose table says `escape_closes` then raises kCloseRequested and closes the window
  // as CloseWindow does. A window that is not loaded is the runtime error.
  virtual void PressKey(std::string_view window, int key) = 0;
};

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_TOOLKIT_H_
