// The capture window's behaviour: the handlers that navigate its browser, keep the browser and
// the status bar laid out, and show the browser's title, status text and cache-store failures.
//
// The window reads the address it opens from a control of another window (the main window's
// address box), named by the caller so that this library does not depend on the frame.
//
// Threads: everything here runs on the toolkit's UI thread.
#ifndef CAPTURE_WINDOW_CAPTURE_WINDOW_H_
#define CAPTURE_WINDOW_CAPTURE_WINDOW_H_

#include <functional>
#include <string>

#include "capture_window/autopilot_control.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

// The edit box whose text the created handler opens in the browser.
struct AddressSource {
  std::string window;
  std::string control;
};

// A control's place and size inside the window's client area, in pixels.
struct ControlPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The browser's place for a window of the given outer size: left 0, top 73, the outer width
// minus 8 by the outer height minus 128 (never below 0).
ControlPlace BrowserPlaceFor(int outer_width, int outer_height);
// The status bar's place: along the bottom over the full client width, 24 pixels high; for the
// load size of 1000 x 700 this is the table's 0, 652, 994 x 24.
ControlPlace StatusBarPlaceFor(int outer_width, int outer_height);

// Told the text of each report of a resource the browser could not store (the status pane's
// text), also of those that come while the window closes and its browser cuts what is still
// under way, when the window can no longer show them.
using NotStoredSink = std::function<void(const Text&)>;

// Binds the capture window's handlers on `toolkit`; call before each load, since every binding
// starts a window that remembers nothing of an earlier one.
//  - created: the browser's address is set to the text of `address` (the browser starts
//    loading it); panes "状态" (40) and "就绪" (1000000) are added to the status bar;
//  - position changed: the browser and the status bar are laid out for the new outer size;
//  - the browser's title changed: the window's caption becomes the title;
//  - the browser's status text changed: pane 1 shows it; pane 0 never changes;
//  - the browser could not store a resource: pane 1 shows why, and from then on every status
//    text in pane 1 is followed by the number of resources not stored, so that the loss stays
//    in sight instead of being overwritten by the next status text; `not_stored` (when given)
//    is told the text too;
//  - the autopilot button, the browser's load starts and the window's end drive the autopilot
//    as autopilot_control.h says; while it runs, its count holds pane 1 (followed by the number
//    of resources not stored, as above) and the browser's status texts are not shown;
//    closing the window stops it before the window goes.
// Reports that arrive after the window has closed (a browser finishing its stores) are dropped.
void BindCaptureWindowHandlers(Toolkit& toolkit, const AddressSource& address,
                               const AutopilotSeam& autopilot = {}, NotStoredSink not_stored = {});

// Binds the handlers (with the program's autopilot unless told otherwise), shows the window modally
// over the program's other windows and returns when the user has closed it (close box or Esc).
// False when it could not be loaded.
bool ShowCaptureWindow(Toolkit& toolkit, const AddressSource& address,
                       const AutopilotSeam& autopilot = ProgramAutopilot(),
                       NotStoredSink not_stored = {});

}  // namespace lanzhou

#endif  // CAPTURE_WINDOW_CAPTURE_WINDOW_H_
