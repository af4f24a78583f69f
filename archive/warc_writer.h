// Writes WARC/1.1 records, each as a gzip member of its own, so that a reader can start at
// any record's offset (as the index gives it) and decompress that record alone.
//
//   WarcWriter writer;
//   writer.Open("site.warc.gz", &error);
//   WarcBlock block{.head = http_head, .body_fd = fd, .body_size = size};
//   BlockDigests digests;
//   ComputeDigests(block, &digests, &error);
//   writer.Write({{"WARC-Type", "response"}, ...}, block, &span, &error);
//   writer.Commit(&error);
//
// The file appears at its path only when Commit succeeds; until then (and after any failure)
// whatever stood there stays.
#ifndef ARCHIVE_WARC_WRITER_H_
#define ARCHIVE_WARC_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/output_file.h"

namespace lanzhou {

using WarcFields = std::vector<std::pair<std::string, std::string>>;

// A record's block: `head` (HTTP status line and headers, or the whole block), then
// `body_size` bytes read from `body_fd` from its start (none when body_fd is -1). The head
// is the part of the block before the payload; for a block without a payload it is all of it.
struct WarcBlock {
  std::string_view head;
  int body_fd = -1;
  uint64_t body_size = 0;
  bool has_payload = true;  // false: the block is all head, with no payload digest
};

struct BlockDigests {
  std::string block;    // "sha256:..." of head + body
  std::string payload;  // "sha256:..." of the body; empty when the block has no payload
};

// Reads the body once and digests the block and its payload. False with `error` set when the
// body could not be read whole (a file shorter than its size, or unreadable).
bool ComputeDigests(const WarcBlock& block, BlockDigests* digests, std::string* error);

// Where a record went: the offset of its gzip member in the file and the member's length.
struct MemberSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
};

class WarcWriter {
 public:
  WarcWriter();
  ~WarcWriter();
  WarcWriter(const WarcWriter&) = delete;
  WarcWriter& operator=(const WarcWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  // Writes "WARC/1.1", the fields in their order, Content-Length (the block's), the block and
  // the record's closing line ends as one gzip member. `fields` must not hold Content-Length
  // and no value may hold CR or LF. False with `error` set when the body could not be read
  // whole or the file written.
  bool Write(const WarcFields& fields, const WarcBlock& block, MemberSpan* span,
             std::string* error);
  bool Commit(std::string* error);

  uint64_t size() const { return file_.size(); }

 private:
  class Deflater;
  OutputFile file_;
  std::unique_ptr<Deflater> deflater_;
  std::string path_;
};

}  // namespace lanzhou

#endif  // ARCHIVE_WARC_WRITER_H_
