// cygwin1.dll: reads an index file and writes its cache listing.
#include "platform/dumper/dumper_library.h"

#include <fcntl.h>
#include <sys/mman.h>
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
#include "runtime/native_path.h"
#include "runtime/write_all.h"

namespace lanzhou {
namespace {

namespace f = index_format;

// The bytes of the index file that the listing reads. An index file is mapped rather than read,
// so that only the pages the reader touches cost memory: a sparse file whose header claims
// 4 GiB costs what is read of it, not 4 GiB. A file that is no index keeps only its first page.
class IndexBytes {
 public:
  IndexBytes() = default;
  ~IndexBytes() {
    if (map_ != nullptr) munmap(map_, map_size_);
  }
  IndexBytes(const IndexBytes&) = delete;
  IndexBytes& operator=(const IndexBytes&) = delete;

  std::span<const uint8_t> span() const {
    if (map_ != nullptr) return {static_cast<const uint8_t*>(map_), map_size_};
    return {head_.data(), head_.size()};
  }
  std::vector<uint8_t>& head() { return head_; }
  // Maps the first `size` bytes of `fd` in place of the head; false when it cannot.
  bool Map(int fd, size_t size) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return false;
    map_ = map;
    map_size_ = size;
    return true;
  }
  void Clear() { head_.clear(); }

 private:
  std::vector<uint8_t> head_;
  void* map_ = nullptr;
  size_t map_size_ = 0;
};

// Reads up to `limit` bytes from the start of the file into `bytes`; false on a read error.
bool ReadPrefix(int fd, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.resize(limit);
  size_t done = 0;
  while (done < limit) {
    const ssize_t n = pread(fd, bytes.data() + done, limit - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return true;
}

// Fills `bytes` with what the listing needs: the header page and, for an index, the file up
// to the size its header states (and no further than the real size). Empty when the file
// cannot be read.
void ReadIndexBytes(const char* path, IndexBytes& bytes) {
  // Non-blocking, so that a FIFO or device put where the index should be cannot make the
  // open wait for ever; reading it then fails, as for any file that is not an index.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, kFlags);
  if (fd < 0) fd = open(NativePath(path).c_str(), kFlags);
  if (fd < 0) return;
  std::vector<uint8_t>& head = bytes.head();
  if (!ReadPrefix(fd, f::kBlockAreaOffset, head)) {
    bytes.Clear();
  } else if (head.size() == f::kBlockAreaOffset &&
             std::string_view(reinterpret_cast<const char*>(head.data()),
                              f::kSignaturePrefix.size()) == f::kSignaturePrefix) {
    const uint64_t stated = f::Load32(head.data() + f::kFileSizeOffset);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      bytes.Clear();
    } else if (const uint64_t size = std::min<uint64_t>(stated, uint64_t(st.st_size));
               size <= head.size()) {
      head.resize(size);  // a header that claims less than its own page
    } else if (!bytes.Map(fd, size)) {
      bytes.Clear();
    }
  }
  close(fd);
}

}  // namespace
}  // namespace lanzhou

extern "C" int lanzhou_dump_index(const char* path, int out) {
  using namespace lanzhou;
  IndexBytes bytes;
  ReadIndexBytes(path, bytes);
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
