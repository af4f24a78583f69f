// Which process shows a top-level window of a given title: the first question
// TerminateProcessByName asks. The runtime knows no window system, so the lookup is a seam: a
// program that shows windows installs its window system's lookup at start (the X11 one is
// platform/window_lookup/x11_window_owner.h). Until then no window is ever found, and
// TerminateProcessByName goes by program names alone, as it does on a machine without a
// display.
#ifndef RUNTIME_WINDOW_OWNER_H_
#define RUNTIME_WINDOW_OWNER_H_

#include <string_view>

namespace lanzhou {

// The process id of the program that shows a top-level window titled exactly `title` (UTF-8),
// or 0 when there is none.
using WindowOwnerLookup = int (*)(std::string_view title);

// Makes `lookup` answer every later FindWindowOwner; nullptr goes back to finding no window.
// May be called from any thread.
void SetWindowOwnerLookup(WindowOwnerLookup lookup);

// What the installed lookup answers for `title`; 0 when none is installed.
int FindWindowOwner(std::string_view title);

}  // namespace lanzhou

#endif  // RUNTIME_WINDOW_OWNER_H_
