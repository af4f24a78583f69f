// The browser cache beside the user's temporary folder is shared by every instance of the
// program: a Start empties it, the capture window fills it, the capture run reads it. One
// capture at a time holds it, from the Start until its run has read the cache, by an
// exclusive lock on "lanzhou-capture.lock" in the folder above the cache's content folder
// (which the cache-clearing command leaves alone). A holder that crashed holds nothing.
#ifndef FRAME_BROWSER_CACHE_HOLD_H_
#define FRAME_BROWSER_CACHE_HOLD_H_

#include <memory>
#include <string>

#include "runtime/cache_paths.h"
#include "runtime/file_lock.h"

namespace lanzhou {

// The native path of the lock file for `cache`.
std::string BrowserCacheLockPath(const CachePaths& cache);

// Takes the hold on `cache`, making the folder of the lock file when it is missing. False when
// another capture holds it. True otherwise, with the hold in `hold`; null when no lock file
// could be made (a read-only folder): the capture then goes on unguarded, as it always did.
bool TakeBrowserCacheHold(const CachePaths& cache, std::unique_ptr<FileLock>& hold);

}  // namespace lanzhou

#endif  // FRAME_BROWSER_CACHE_HOLD_H_
