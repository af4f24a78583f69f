#include "frame/output_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanzhou {
namespace {

// Whether the open file `fd` is still the one at `path`: the holder before us may have removed
// it after we opened it, and a lock on a removed file guards nothing.
bool StillAt(int fd, const std::string& path) {
  struct stat open_file, at_path;
  return fstat(fd, &open_file) == 0 && lstat(path.c_str(), &at_path) == 0 &&
         open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

}  // namespace

OutputFolderLock::OutputFolderLock(const std::string& folder)
    : path_(folder + "/.lanzhou-harvest.lock") {
  // A few rounds at most: each retry means another run removed the file meanwhile.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return;
    }
    if (StillAt(fd, path_)) {
      fd_ = fd;
      return;
    }
    close(fd);
  }
}

OutputFolderLock::~OutputFolderLock() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
}

}  // namespace lanzhou
