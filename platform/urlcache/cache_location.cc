/*
 * Takes the cache folder to be the parent of the index file that CacheBesideTemporaryFolder places
 * beside the temporary folder.
 */
#include "platform/urlcache/cache_location.h"

#include "runtime/cache_paths.h"
#include "runtime/native_path.h"
#include "runtime/temporary_folder.h"

namespace lanzhou {
namespace {}  // namespace

std::filesystem::path CacheLocation() {
  const Text index_file = CacheBesideTemporaryFolder(SpecialFolder(kTemporaryFolder)).index_file;
  return std::filesystem::path(NativePath(index_file)).parent_path();
}

}  // namespace lanzhou
