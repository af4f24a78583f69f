// Keeping what the capture writes inside the capture folder: addresses from the cache listing
// may name ".." segments (a cache copied from elsewhere, a hostile listing).
#ifndef CAPTURE_PATH_GUARD_H_
#define CAPTURE_PATH_GUARD_H_

#include <string_view>

namespace lanzhou {

// True when `host` names exactly one folder directly inside the run directory that is not
// the site folder: not empty, not "." or "..", no "\" or "/", not "WWW" (names are
// case-sensitive on this platform, so "www" is usable), not "WWW.map" (the address map), not
// "system32" (the helpers' folder beside the program).
bool IsUsableCaptureHost(std::string_view host);

// True when no piece of `relative` between separators ("\" or "/", GBK-aware) is "..", so
// the path cannot climb above the folder it is taken from.
bool StaysInside(std::string_view relative);

}  // namespace lanzhou

#endif  // CAPTURE_PATH_GUARD_H_
