// RunDll32.exe InetCpl.cpl,ClearMyTracksByProcess N: empties the browser cache (index.dat
// and every content sub-folder) beside the user's temporary folder, and what the browser
// engine keeps on disk (cookies, local storage, its own caches). Any other command line does
// nothing and exits with a non-zero status.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/browser/engine_folder.h"
#include "platform/urlcache/cache_clear.h"
#include "platform/urlcache/cache_location.h"
#include "runtime/text.h"

namespace {

// Library and entry names are matched without regard to letter case, as the platform does.
constexpr std::string_view kClearEntry = "InetCpl.cpl,ClearMyTracksByProcess";

bool IsNumber(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !lanzhou::TextEqualsIgnoringCase(argv[1], kClearEntry) || !IsNumber(argv[2])) {
    std::fputs(
        "RunDll32.exe: unsupported command; only "
        "\"InetCpl.cpl,ClearMyTracksByProcess N\" is known\n",
        stderr);
    return 2;
  }
  std::string reason;
  if (!lanzhou::ClearUrlCache(lanzhou::CacheLocation(), &reason)) {
    std::fprintf(stderr, "RunDll32.exe: the browser cache was not emptied: %s\n", reason.c_str());
    return 1;
  }
  // Only once the cache is empty: a cache that could not be emptied keeps its engine data too.
  if (!lanzhou::ClearEngineData(&reason)) {
    std::fprintf(stderr, "RunDll32.exe: the browser engine's data was not removed: %s\n",
                 reason.c_str());
    return 1;
  }
  return 0;
}
