// The lock file that keeps a second writer away from a cache. The cache supports one
// writer at a time (across processes and within one); a second one is refused rather than
// left to corrupt index.dat. The lock is an advisory lock on "index.dat.lock" beside the
// index; the system drops it when its holder ends, so a crashed writer leaves none behind.
#ifndef PLATFORM_URLCACHE_CACHE_LOCK_H_
#define PLATFORM_URLCACHE_CACHE_LOCK_H_

#include <filesystem>
#include <memory>
#include <string>

namespace lanzhou {

inline constexpr const char* kCacheLockFileName = "index.dat.lock";

class CacheLock {
 public:
  // Takes the lock of the cache in `folder` (which must exist). Null, with a reason, when
  // another writer holds it or the lock file cannot be made.
  static std::unique_ptr<CacheLock> Acquire(const std::filesystem::path& folder,
                                            std::string* reason);
  ~CacheLock();  // releases the lock; the file stays
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  explicit CacheLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_CACHE_LOCK_H_
