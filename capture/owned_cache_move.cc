#include "capture/owned_cache_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "capture/link_rewrite.h"
#include "runtime/native_path.h"

namespace lanzhou {
namespace {

// Above this a rewritten file is written as a new one, in pieces, rather than held whole.
constexpr off_t kLargestRewrittenInPlace = off_t{16} << 20;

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

// The native path of `source` when it lies below the cache root, else empty.
std::string InCache(const CaptureContext& context, const Text& source) {
  std::string root = NativePath(context.cache_root);
  if (root.empty()) return {};
  if (root.back() != '/') root += '/';
  std::string from = NativePath(source);
  if (from.size() <= root.size() || from.compare(0, root.size(), root) != 0 || ClimbsUp(from))
    return {};
  return from;
}

bool ReadWhole(int fd, off_t size, Bytes& bytes) {
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWhole(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ftruncate(fd, off_t(bytes.size())) == 0;
}

// Closes `fd` on every path.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

OwnedMove MoveOwnedCachedFile(const CaptureContext& context, const Text& source, const Text& target,
                              bool rewrite) {
  if (!context.cached_files_owned) return OwnedMove::kNotMoved;
  const std::string from = InCache(context, source);
  if (from.empty()) return OwnedMove::kNotMoved;
  // A link, a FIFO or a device is not opened, nor moved a file that another name shares: the
  // move would take it from there as well.
  Closer in{
      open(from.c_str(), (rewrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return OwnedMove::kNotMoved;
  Bytes rewritten;
  if (rewrite) {
    Bytes content;
    if (st.st_size > kLargestRewrittenInPlace || !ReadWhole(in.fd, st.st_size, content))
      return OwnedMove::kNotMoved;
    LinkRewriter rewriter(context.target_host);
    rewriter.Feed(content, rewritten);
    rewriter.Finish(rewritten);
  }
  // Never over an existing entry; another file system (EXDEV) or one without this kind of
  // rename (EINVAL) leaves the file where it is.
  const std::string to = NativePath(target);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return OwnedMove::kNotMoved;
  bool placed = !rewrite || WriteWhole(in.fd, rewritten);
  if (placed && (st.st_mode & S_IWUSR) == 0)
    placed = fchmod(in.fd, (st.st_mode & 07777) | S_IWUSR) == 0;
  placed = close(in.fd) == 0 && placed;
  in.fd = -1;
  if (placed) return OwnedMove::kPlaced;
  // Its content is lost: no part of it is left to pass for the file.
  unlink(to.c_str());
  return OwnedMove::kFailed;
}

}  // namespace lanzhou
