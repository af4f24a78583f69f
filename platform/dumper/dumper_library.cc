// cygwin1.dll: reads an index file and writes its cache listing.
#include "platform/dumper/dumper_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_listing.h"
#include "runtime/files.h"
#include "runtime/write_all.h"

namespace lanzhou {
namespace {

namespace f = index_format;

// File bytes without the zero fill of a std::vector, which would touch every page twice.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> span() const { return {data.get(), size}; }
};

// Reads up to `limit` bytes from the start of the file; false on a read error.
bool ReadPrefix(int fd, size_t limit, FileBytes* bytes) {
  auto data = std::make_unique_for_overwrite<uint8_t[]>(limit);
  size_t done = 0;
  while (done < limit) {
    const ssize_t n = pread(fd, data.get() + done, limit - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->data = std::move(data);
  bytes->size = done;
  return true;
}

// The bytes the listing needs: the header page and, for an index, the file up to the size
// its header states. Empty when the file cannot be read.
FileBytes ReadIndexBytes(const char* path) {
  // Non-blocking, so that a FIFO or device put where the index should be cannot make the
  // open wait for ever; reading it then fails, as for any file that is not an index.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, kFlags);
  if (fd < 0) fd = open(NativePath(path).c_str(), kFlags);
  FileBytes bytes;
  if (fd < 0) return bytes;
  if (ReadPrefix(fd, f::kBlockAreaOffset, &bytes) && bytes.size == f::kBlockAreaOffset) {
    // Only an index header gets the rest of the file read, as far as both its size field
    // and the real size allow (a hostile size field must not cause a 4 GiB allocation).
    const std::string_view head(reinterpret_cast<const char*>(bytes.data.get()),
                                f::kSignaturePrefix.size());
    struct stat st {};
    const uint64_t stated = f::Load32(bytes.data.get() + f::kFileSizeOffset);
    if (head == f::kSignaturePrefix &&
        (fstat(fd, &st) != 0 ||
         !ReadPrefix(fd, std::min<uint64_t>(stated, uint64_t(st.st_size)), &bytes))) {
      bytes = FileBytes();
    }
  }
  close(fd);
  return bytes;
}

}  // namespace
}  // namespace lanzhou

extern "C" int lanzhou_dump_index(const char* path, int out) {
  using namespace lanzhou;
  const FileBytes bytes = ReadIndexBytes(path);
  bool is_index = false;
  if (!WriteListing(
          path, bytes.span(),
          [out](std::string_view piece) { return WriteAll(out, piece.data(), piece.size()); },
          &is_index) &&
      is_index) {
    return 2;
  }
  return is_index ? 0 : 1;
}
