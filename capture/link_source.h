// Reading a cached file whose links are rewritten: a large one is mapped into memory, so that
// its bytes are not copied once more on their way to the rewriting; a small one is read into a
// buffer that the thread keeps from one file to the next.
//
// A mapped file can shrink while it is read (another program cuts it): the pages past its new
// end then raise SIGBUS on access. While a mapping is read, such a fault is answered by
// zero-filled pages in its place, and the file is then read again from its start with read().
// A file whose size or time of change differs after the mapping was read is read again the
// same way, so what a change gives is always what reading the file at some moment gives.
#ifndef CAPTURE_LINK_SOURCE_H_
#define CAPTURE_LINK_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace lanzhou {

// Files of at least this size are mapped.
inline constexpr size_t kLinkSourceMapAtLeast = size_t{1} << 20;

class LinkSource {
 public:
  // Opens only a regular file that stands at the path itself: a symbolic link there is not
  // followed, and a FIFO or a device is refused without waiting for a writer. `path` is a
  // platform path.
  explicit LinkSource(std::string_view path);
  ~LinkSource();
  LinkSource(const LinkSource&) = delete;
  LinkSource& operator=(const LinkSource&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Gives the whole content to `take`, piece by piece in order (pieces of at most
  // `piece_size` bytes; a piece lives only during the call). When the file changed while it
  // was mapped, `restart` is called and the content is given again from its start, read
  // with read(). False when the file is not open, when a read fails, or when `take` or
  // `restart` gives false (which ends the reading).
  bool ReadAll(const std::function<bool(std::span<const std::uint8_t>)>& take,
               const std::function<bool()>& restart, size_t piece_size = size_t{1} << 20);

 private:
  enum class Mapped { kWhole, kChanged, kUnavailable, kStopped };
  // Gives [0, size) from mappings, window by window.
  Mapped ReadMapped(size_t size, const std::function<bool(std::span<const std::uint8_t>)>& take,
                    size_t piece_size);
  // Gives what read() gives from `offset` on.
  bool ReadFrom(std::uint64_t offset,
                const std::function<bool(std::span<const std::uint8_t>)>& take, size_t piece_size);

  int fd_ = -1;
};

}  // namespace lanzhou

#endif  // CAPTURE_LINK_SOURCE_H_
