// Where the browser writes its cache: the folder of the cache index beside the user's
// temporary folder (SpecialFolder 11), by the rule the capture run reads it with
// (CacheBesideTemporaryFolder). Native path; the cache itself is not created.
#ifndef PLATFORM_URLCACHE_CACHE_LOCATION_H_
#define PLATFORM_URLCACHE_CACHE_LOCATION_H_

#include <filesystem>

namespace lanzhou {

// The cache's content folder, which holds index.dat and the content sub-folders. Relative
// when the temporary folder lies at the root or is unknown, as the capture's paths are then.
std::filesystem::path CacheLocation();

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_CACHE_LOCATION_H_
