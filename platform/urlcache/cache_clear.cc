#include "platform/urlcache/cache_clear.h"

#include <system_error>
#include <vector>

#include "platform/urlcache/cache_lock.h"

namespace lanzhou {

bool ClearUrlCache(const std::filesystem::path& folder, std::string* reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return true;
  const auto lock = CacheLock::Acquire(folder, reason);
  if (!lock) return false;
  // Listed first and removed afterwards, so that removing does not disturb the listing.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kCacheLockFileName) entries.push_back(it->path());
  }
  if (ec) {
    *reason = "cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  bool ok = true;
  for (const fs::path& entry : entries) {
    fs::remove_all(entry, ec);
    if (ec) {
      *reason = "cannot remove " + entry.string() + ": " + ec.message();
      ok = false;
    }
  }
  return ok;
}

}  // namespace lanzhou
