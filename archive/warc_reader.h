// Reads WARC records (WARC/1.0 and WARC/1.1) one after the other from a stream: the header
// fields of each record, then its block in pieces. Nothing is held whole: a header line is
// capped, the header block is capped, and a block of any claimed size is read piece by piece
// (a record claiming 4 GiB costs nothing until it is read, and a block cut short is an error).
#ifndef ARCHIVE_WARC_READER_H_
#define ARCHIVE_WARC_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/byte_source.h"

namespace lanzhou {

struct WarcRecordHead {
  std::string version;  // "WARC/1.0", "WARC/1.1"
  std::vector<std::pair<std::string, std::string>> fields;
  uint64_t content_length = 0;

  // The first field of that name (case-insensitive), or empty.
  std::string Value(std::string_view name) const;
  // WARC-Type, and WARC-Target-URI without angle brackets (WARC/1.0 allowed them).
  std::string Type() const { return Value("WARC-Type"); }
  std::string TargetUri() const;
};

class WarcReader {
 public:
  explicit WarcReader(std::unique_ptr<ByteSource> source);

  // Moves to the next record (skipping what is left of the current block) and reads its head.
  // False at the end of the stream, or on an error (error() then says which).
  bool Next(WarcRecordHead* head);
  // Up to `size` bytes of the current block: the count, 0 at its end, -1 on an error (a block
  // cut short, a read that failed).
  ssize_t ReadBlock(char* buffer, size_t size);

  const std::string& error() const { return error_; }
  uint64_t records() const { return records_; }

 private:
  bool Fill();
  bool ReadLine(std::string* line, bool* at_end);
  bool SkipRest();
  bool Fail(const std::string& message);

  std::unique_ptr<ByteSource> source_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool source_ended_ = false;
  uint64_t block_left_ = 0;
  uint64_t records_ = 0;
  std::string error_;
};

}  // namespace lanzhou

#endif  // ARCHIVE_WARC_READER_H_
