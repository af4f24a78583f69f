#include "runtime/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lanzhou {
namespace {

// Whether the open file `fd` is still the one at `path`: the holder before us may have removed
// it after we opened it, and a lock on a removed file guards nothing.
bool StillAt(int fd, const std::string& path) {
  struct stat open_file, at_path;
  return fstat(fd, &open_file) == 0 && lstat(path.c_str(), &at_path) == 0 &&
         open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

int LockWaitingOnSignals(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

FileLock::FileLock(std::string native_path, Kind kind, Target target)
    : path_(std::move(native_path)), target_(target) {
  const int operation = kind == Kind::kShared ? LOCK_SH : LOCK_EX | LOCK_NB;
  const int flags = target == Target::kFolder ? O_RDONLY | O_DIRECTORY : O_RDWR | O_CREAT;
  // A few rounds at most: each retry means a holder removed the file meanwhile.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path_.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    if (LockWaitingOnSignals(fd, operation) != 0) {
      busy_ = errno == EWOULDBLOCK;
      close(fd);
      return;
    }
    if (StillAt(fd, path_)) {
      fd_ = fd;
      exclusive_ = kind == Kind::kExclusive;
      return;
    }
    close(fd);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

bool FileLock::TryMakeExclusive() {
  if (fd_ < 0) return false;
  if (!exclusive_) exclusive_ = LockWaitingOnSignals(fd_, LOCK_EX | LOCK_NB) == 0;
  return exclusive_;
}

void FileLock::RemoveFileAndRelease() {
  if (fd_ < 0) return;
  if (exclusive_ && target_ == Target::kFile && StillAt(fd_, path_)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace lanzhou
