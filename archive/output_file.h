// A file written whole or not at all: the bytes go to a new file beside the target, which is
// renamed over the target by Commit. Until then, and when Commit is never reached, the target
// stays as it was; the destructor removes the unfinished file.
#ifndef ARCHIVE_OUTPUT_FILE_H_
#define ARCHIVE_OUTPUT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lanzhou {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the new file for `target` (native UTF-8 path). False with `error` set.
  bool Open(const std::string& target, std::string* error);
  // Appends bytes; false (and every later call false) when a write failed.
  bool Write(std::string_view bytes);
  // Bytes written so far.
  uint64_t size() const { return size_; }
  // Flushes, closes and renames the file over the target (a link there is replaced, not
  // followed). False with `error` set; the target then stays as it was.
  bool Commit(std::string* error);

 private:
  bool Flush();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool failed_ = false;
  uint64_t size_ = 0;
  std::string buffer_;
};

}  // namespace lanzhou

#endif  // ARCHIVE_OUTPUT_FILE_H_
