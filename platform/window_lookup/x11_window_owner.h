// Which process owns a top-level window of a given title on the user's X11 display: the lookup
// a program with windows installs behind runtime/window_owner.h. Nothing of X11 shows here.
#ifndef PLATFORM_WINDOW_LOOKUP_X11_WINDOW_OWNER_H_
#define PLATFORM_WINDOW_LOOKUP_X11_WINDOW_OWNER_H_

#include <string_view>

namespace lanzhou {

// The process id of the program that shows a top-level window titled exactly `title`
// (UTF-8), the topmost such window first; 0 when there is no display, no such window, or
// the window does not say which process it belongs to on this machine. Windows of other
// machines on the same display are never taken. May be called from any thread; it opens a
// connection of its own for each call.
int FindX11WindowOwner(std::string_view title);

}  // namespace lanzhou

#endif  // PLATFORM_WINDOW_LOOKUP_X11_WINDOW_OWNER_H_
