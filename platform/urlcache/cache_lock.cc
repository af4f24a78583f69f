/*
 * Takes a cache's writer lock as an exclusive, non-blocking flock on a lock file in the folder.
 * The returned CacheLock holds the lock until its destructor closes the descriptor.
 */
#include "platform/urlcache/cache_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lanzhou {

std::unique_ptr<CacheLock> CacheLock::Acquire(const std::filesystem::path& folder,
                                              std::string* reason) {
  const std::filesystem::path path = folder / kCacheLockFileName;
  // O_CREAT makes the file on first use; O_CLOEXEC keeps the descriptor, and with it the lock, out
  // of programs this process executes.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *reason = "cannot create the lock file " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
  // writer.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *reason = errno == EWOULDBLOCK ? "another writer is using the cache in " + folder.string() +
                                         " (concurrent writers are not supported)"
                                   : "cannot lock " + path.string() + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // The holder's process id, for whoever looks at the file.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Truncating first means a shorter process id leaves none of an earlier holder's digits behind.
  if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) < 0) {
    // The lock itself holds; the text is only informative.
  }
  return std::unique_ptr<CacheLock>(new CacheLock(fd));
}

CacheLock::~CacheLock() { close(fd_); }

}  // namespace lanzhou
