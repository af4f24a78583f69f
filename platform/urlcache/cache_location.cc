#include "platform/urlcache/cache_location.h"

#include "runtime/cache_paths.h"
#include "runtime/files.h"

namespace lanzhou {
namespace {

constexpr int kTemporaryFolder = 11;

}  // namespace

std::filesystem::path CacheLocation() {
  const Text index_file = CacheBesideTemporaryFolder(SpecialFolder(kTemporaryFolder)).index_file;
  return std::filesystem::path(NativePath(index_file)).parent_path();
}

}  // namespace lanzhou
