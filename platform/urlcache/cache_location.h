// Where the browser cache lies: "Temporary Internet Files/Content.IE5" in the parent of the
// user's temporary folder. The temporary folder is $TMP or $TEMP when set (non-empty), else
// ${XDG_CACHE_HOME:-~/.cache}/lanzhou/Temp. Native paths; nothing is created.
#ifndef PLATFORM_URLCACHE_CACHE_LOCATION_H_
#define PLATFORM_URLCACHE_CACHE_LOCATION_H_

#include <filesystem>

namespace lanzhou {

std::filesystem::path TemporaryFolder();

// The cache's content folder, which holds index.dat and the content sub-folders: the
// folder that the capture derives from the temporary folder, separator for separator.
std::filesystem::path CacheLocation();

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_CACHE_LOCATION_H_
