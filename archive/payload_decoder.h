// Turns a record's payload as it was transferred into the body a browser keeps: chunked
// transfer coding removed, then gzip or deflate content coding decoded. Pieces go in and
// come out to a sink as they are decoded; the body may not grow past a limit, so neither a
// long chunk chain nor a compression bomb can fill the disk.
#ifndef ARCHIVE_PAYLOAD_DECODER_H_
#define ARCHIVE_PAYLOAD_DECODER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lanzhou {

class PayloadDecoder {
 public:
  using Sink = std::function<bool(std::string_view)>;

  PayloadDecoder();
  ~PayloadDecoder();
  PayloadDecoder(const PayloadDecoder&) = delete;
  PayloadDecoder& operator=(const PayloadDecoder&) = delete;

  // `transfer_encoding` and `content_encoding` as the response head gives them (empty or
  // "identity": none). False with error() set for an encoding this decoder does not know.
  bool Init(std::string_view transfer_encoding, std::string_view content_encoding, uint64_t limit,
            Sink sink);
  // False with error() set: malformed chunks or compressed data, a body past the limit, or a
  // sink that failed.
  bool Add(std::string_view bytes);
  // False with error() set when the chunked or compressed data ended early.
  bool Finish();
  const std::string& error() const { return error_; }

 private:
  bool Dechunk(std::string_view bytes);
  bool Decoded(std::string_view bytes);
  bool Emit(std::string_view bytes);
  bool Fail(const std::string& message);

  struct Inflater;
  std::unique_ptr<Inflater> inflater_;
  bool chunked_ = false;
  // Chunked state: reading a size line, chunk data, the CR LF after it, or the trailer.
  enum class Chunk { kSize, kData, kDataEnd, kTrailer, kDone } state_ = Chunk::kSize;
  std::string line_;
  uint64_t chunk_left_ = 0;
  uint64_t limit_ = 0;
  uint64_t emitted_ = 0;
  Sink sink_;
  std::string error_;
};

}  // namespace lanzhou

#endif  // ARCHIVE_PAYLOAD_DECODER_H_
