#include "capture/owned_cache_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "runtime/native_path.h"

namespace lanzhou {
namespace {

// Whether `path` (native) has a ".." piece.
bool ClimbsUp(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool MoveOwnedCachedFile(const CaptureContext& context, const Text& source, const Text& target) {
  if (!context.cached_files_owned || context.cache_root.empty()) return false;
  std::string root = NativePath(context.cache_root);
  if (root.empty()) return false;
  if (root.back() != '/') root += '/';
  const std::string from = NativePath(source);
  if (from.size() <= root.size() || from.compare(0, root.size(), root) != 0 || ClimbsUp(from))
    return false;
  // A link, a FIFO or a device is not moved, nor a file that another name shares: the move
  // would take it from there as well.
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  // Never over an existing entry; another file system (EXDEV) or one without this kind of
  // rename (EINVAL) leaves the file where it is.
  const std::string to = NativePath(target);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  if ((st.st_mode & S_IWUSR) == 0) chmod(to.c_str(), (st.st_mode & 07777) | S_IWUSR);
  return true;
}

}  // namespace lanzhou
