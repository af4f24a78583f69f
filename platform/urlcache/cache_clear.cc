/*
 * Empties a cache folder while holding its writer lock. ClearUrlCache takes CacheLock, then
 * EmptyFolder removes every entry except the lock file, and the lock is released when `lock` goes
 * out of scope after the folder is emptied.
 */
#include "platform/urlcache/cache_clear.h"

#include <system_error>
#include <vector>

#include "platform/urlcache/cache_lock.h"

namespace lanzhou {

bool EmptyFolder(const std::filesystem::path& folder, const std::string& keep,
                 std::string* reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing folder, or one whose check fails, counts as already empty.
  if (!fs::is_directory(folder, ec)) return true;
  // Listed first and removed afterwards, so that removing does not disturb the listing.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (keep.empty() || it->path().filename() != keep) entries.push_back(it->path());
  }
  if (ec) {
    *reason = "cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  bool ok = true;
  // Goes on after a failed removal, so `reason` names only the last entry that failed.
  for (const fs::path& entry : entries) {
    fs::remove_all(entry, ec);
    if (ec) {
      *reason = "cannot remove " + entry.string() + ": " + ec.message();
      ok = false;
    }
  }
  return ok;
}

bool ClearUrlCache(const std::filesystem::path& folder, std::string* reason) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return true;
  const auto lock = CacheLock::Acquire(folder, reason);
  if (!lock) return false;
  // The lock file is kept because it is the file this lock is held on.
  return EmptyFolder(folder, kCacheLockFileName, reason);
}

}  // namespace lanzhou
