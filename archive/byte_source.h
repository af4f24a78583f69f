// Streams of bytes the archive reader reads from: a file, an entry of a zip, and gzip data
// (one member or many, as WARC files are) or plain data behind either, told apart by the
// gzip magic. Nothing is read whole: each Read gives at most what the caller asks for.
#ifndef ARCHIVE_BYTE_SOURCE_H_
#define ARCHIVE_BYTE_SOURCE_H_

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace lanzhou {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 on an error (error() says
  // which: a read that failed, gzip data that is corrupt or cut short).
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

// A file opened by the caller; the source closes it.
std::unique_ptr<ByteSource> FileSource(int fd);

// What `inner` gives, decompressed when it starts with the gzip magic (any number of
// members one after the other), else as it is.
std::unique_ptr<ByteSource> MaybeGzipSource(std::unique_ptr<ByteSource> inner);

}  // namespace lanzhou

#endif  // ARCHIVE_BYTE_SOURCE_H_
