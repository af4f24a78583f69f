// Empties a browser cache: removes index.dat and every other entry of its content folder
// (the content sub-folders with the cached files). The folder itself and the lock file
// stay. Refuses, and changes nothing, while a writer holds the cache.
#ifndef PLATFORM_URLCACHE_CACHE_CLEAR_H_
#define PLATFORM_URLCACHE_CACHE_CLEAR_H_

#include <filesystem>
#include <string>

namespace lanzhou {

// Removes every entry of `folder` but the one named `keep` (none when empty); the folder
// itself stays. True when nothing else is left (also when the folder does not exist); false,
// with a reason, when the folder could not be listed or an entry could not be removed.
bool EmptyFolder(const std::filesystem::path& folder, const std::string& keep, std::string* reason);

// True when the cache is empty afterwards (also when the folder does not exist). False,
// with a reason, when a writer holds the cache or something could not be removed.
bool ClearUrlCache(const std::filesystem::path& folder, std::string* reason);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_CACHE_CLEAR_H_
