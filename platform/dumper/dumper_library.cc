// cygwin1.dll: reads an index file and writes its cache listing.
#include "platform/dumper/dumper_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dumper/platform_path.h"
#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_listing.h"

namespace lanzhou {
namespace {

namespace f = index_format;

// Reads up to `limit` bytes from the start of the file; false on a read error.
bool ReadPrefix(int fd, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->resize(limit);
  size_t done = 0;
  while (done < limit) {
    const ssize_t n = pread(fd, bytes->data() + done, limit - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return true;
}

// The bytes the listing needs: the header page and, for an index, the file up to the size
// its header states. Empty when the file cannot be read.
std::vector<uint8_t> ReadIndexBytes(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open(NativeFromPlatformPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> bytes;
  if (fd < 0) return bytes;
  if (ReadPrefix(fd, f::kBlockAreaOffset, &bytes) && bytes.size() == f::kBlockAreaOffset) {
    // Only an index header gets the rest of the file read; its size field bounds the read.
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), f::kSignaturePrefix.size()) ==
            f::kSignaturePrefix &&
        !ReadPrefix(fd, f::Load32(bytes.data() + f::kFileSizeOffset), &bytes)) {
      bytes.clear();
    }
  }
  close(fd);
  return bytes;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace
}  // namespace lanzhou

extern "C" int lanzhou_dump_index(const char* path, int out) {
  using namespace lanzhou;
  const std::vector<uint8_t> bytes = ReadIndexBytes(path);
  std::string listing;
  // About one line of 300 bytes per 640 bytes of index.
  listing.reserve(bytes.size() / 2 + 4096);
  const bool listed = AppendListing(path, bytes, &listing);
  if (!WriteAll(out, listing)) return 2;
  return listed ? 0 : 1;
}
