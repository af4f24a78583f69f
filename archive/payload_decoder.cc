/*
 * Undoes a payload's transfer coding and then its content coding, handing each decoded piece to
 * the sink as soon as it appears. Add sends bytes through Dechunk when the body is chunked.
 * Dechunk passes chunk data to Decoded, which runs zlib when a content coding was set and hands
 * its output to Emit. Emit counts the bytes against the limit before calling the sink. Init must
 * come first; the first error is kept in error_, and every later Add or Finish then returns false.
 */
#include "archive/payload_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace lanzhou {
namespace {

// Lower-cases and drops spaces and tabs, so " GZip " matches "gzip"; commas stay, so a list such
// as "gzip, br" becomes "gzip,br" and matches no known coding.
std::string Normalized(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t')
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// The longest size, chunk-end or trailer line kept while waiting for its line feed; chunk data is
// never held here.
constexpr size_t kMaxChunkLine = 4096;

}  // namespace

// zlib state for a gzip or deflate body, with a 64 KiB output buffer that each inflate call
// reuses.
struct PayloadDecoder::Inflater {
  z_stream stream{};
  bool raw_fallback = false;  // "deflate" may be raw deflate instead of zlib data
  // Whether any decoded byte came out yet; the raw-deflate retry is allowed only before that.
  bool produced = false;
  // Set once zlib reports the end of the stream; from then on Decoded refuses any nonempty input.
  bool ended = false;
  std::vector<char> out = std::vector<char>(1 << 16);
  ~Inflater() { inflateEnd(&stream); }
};

PayloadDecoder::PayloadDecoder() = default;
PayloadDecoder::~PayloadDecoder() = default;

// Keeps only the first message, so a caller's more general message never replaces the inner
// step's. It always returns false, so it can end a return expression.
bool PayloadDecoder::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  return false;
}

bool PayloadDecoder::Init(std::string_view transfer_encoding, std::string_view content_encoding,
                          uint64_t limit, Sink sink) {
  // Limit and sink are stored before the codings are checked, so they are set even when Init
  // fails.
  limit_ = limit;
  sink_ = std::move(sink);
  const std::string transfer = Normalized(transfer_encoding);
  if (transfer == "chunked") {
    chunked_ = true;
  } else if (!transfer.empty() && transfer != "identity") {
    return Fail("the transfer coding " + std::string(transfer_encoding) + " is not supported");
  }
  const std::string content = Normalized(content_encoding);
  if (content == "gzip" || content == "x-gzip" || content == "deflate") {
    inflater_ = std::make_unique<Inflater>();
    // Only "deflate" gets the raw fallback; gzip data with a bad header fails at once.
    inflater_->raw_fallback = content == "deflate";
    // 15 + 32: gzip or zlib data, told apart by their header.
    if (inflateInit2(&inflater_->stream, 15 + 32) != Z_OK) return Fail("cannot start decoding");
  } else if (!content.empty() && content != "identity") {
    return Fail("the content coding " + std::string(content_encoding) + " is not supported");
  }
  return true;
}

bool PayloadDecoder::Emit(std::string_view bytes) {
  // The count grows before the check, so the limit applies to the decoded body. With limit 100 and
  // 90 bytes already emitted, a 20-byte piece makes 110 and fails without reaching the sink.
  emitted_ += bytes.size();
  if (emitted_ > limit_)
    return Fail("the body is larger than " + std::to_string(limit_) + " bytes");
  // An empty piece never calls the sink.
  return bytes.empty() || sink_(bytes) || Fail("the body could not be written");
}

bool PayloadDecoder::Decoded(std::string_view bytes) {
  // Without a content coding, the bytes are already the body.
  if (!inflater_) return Emit(bytes);
  Inflater& z = *inflater_;
  if (z.ended) return bytes.empty() || Fail("the compressed body has data after its end");
  // zlib's input pointer is non-const; inflate only reads through it.
  z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.stream.avail_in = static_cast<uInt>(bytes.size());
  // Each pass fills the output buffer at most once and emits it, so a highly compressed piece
  // comes out 64 KiB at a time and Emit's limit stops it before it is fully inflated.
  while (z.stream.avail_in > 0 && !z.ended) {
    z.stream.next_out = reinterpret_cast<Bytef*>(z.out.data());
    z.stream.avail_out = static_cast<uInt>(z.out.size());
    int status = inflate(&z.stream, Z_NO_FLUSH);
    // total_in no larger than this piece means nothing zlib has seen came from earlier pieces, so
    // restarting with this piece from its start replays all of the input.
    if (status == Z_DATA_ERROR && z.raw_fallback && !z.produced &&
        z.stream.total_in <= bytes.size()) {
      // Raw deflate data, as some servers send for "deflate": start again without a header.
      inflateEnd(&z.stream);
      // A fresh stream also resets total_in to zero for the raw decoder.
      z.stream = z_stream{};
      z.raw_fallback = false;
      if (inflateInit2(&z.stream, -15) != Z_OK) return Fail("cannot start decoding");
      z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      z.stream.avail_in = static_cast<uInt>(bytes.size());
      // Feeds the same piece again from its start, now to the raw decoder.
      continue;
    }
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return Fail("the compressed body is corrupt");
    }
    const size_t n = z.out.size() - z.stream.avail_out;
    z.produced = z.produced || n > 0;
    // Output is emitted before the end flag is set, so the stream's last bytes reach the sink.
    if (!Emit(std::string_view(z.out.data(), n))) return false;
    if (status == Z_STREAM_END) z.ended = true;
    // Z_BUF_ERROR with no output means zlib cannot progress on what it has; it waits for the next
    // piece.
    if (status == Z_BUF_ERROR && n == 0) break;
  }
  return true;
}

// Chunked transfer coding: "<hex size>[;ext]\r\n<data>\r\n" ... "0\r\n" [trailer] "\r\n".
bool PayloadDecoder::Dechunk(std::string_view bytes) {
  // A state can span many calls: a partial line waits in line_, and chunk_left_ carries the rest
  // of a chunk's data.
  while (!bytes.empty()) {
    switch (state_) {
      case Chunk::kData: {
        // Example: with 10 bytes of the chunk left and a 4-byte piece, all 4 are decoded, 6
        // remain, and the state stays kData.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk_left_, bytes.size()));
        if (!Decoded(bytes.substr(0, n))) return false;
        bytes.remove_prefix(n);
        chunk_left_ -= n;
        if (chunk_left_ == 0) state_ = Chunk::kDataEnd;
        break;
      }
      case Chunk::kDone:
        return true;  // what follows the last chunk is not part of the body
      // kSize, kDataEnd and kTrailer each need a whole line.
      default: {
        const size_t lf = bytes.find('\n');
        line_.append(bytes.substr(0, lf));
        // Checked before the line feed is found, so a line feed that never comes cannot grow line_
        // without bound.
        if (line_.size() > kMaxChunkLine) return Fail("a chunk size line is too long");
        if (lf == std::string_view::npos) return true;
        bytes.remove_prefix(lf + 1);
        // Only a CR just before the LF is dropped; a bare LF also ends a line.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        std::string line;
        line.swap(line_);
        if (state_ == Chunk::kDataEnd) {
          // After chunk data the line must be empty, since it is only the CR LF that closes the
          // chunk.
          if (!line.empty()) return Fail("a chunk does not end where its size says");
          state_ = Chunk::kSize;
        } else if (state_ == Chunk::kTrailer) {
          // Trailer fields are read and dropped until the empty line.
          if (line.empty()) state_ = Chunk::kDone;
        } else {
          // Extensions after ';' and blanks after the digits are dropped: "1a ;n=v" gives "1a", a
          // chunk of 26 bytes.
          const std::string size = line.substr(0, line.find(';'));
          const std::string digits(size.begin(), std::find_if(size.begin(), size.end(), [](char c) {
                                     return c == ' ' || c == '\t';
                                   }));
          // At most 15 hex digits keeps the value below 2^60, so stoull cannot overflow.
          if (digits.empty() || digits.size() > 15 ||
              !std::all_of(digits.begin(), digits.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return Fail("a chunk size is not a hexadecimal number");
          }
          chunk_left_ = std::stoull(digits, nullptr, 16);
          // Size 0 is the last chunk; only the trailer follows.
          state_ = chunk_left_ == 0 ? Chunk::kTrailer : Chunk::kData;
        }
      }
    }
  }
  return true;
}

bool PayloadDecoder::Add(std::string_view bytes) {
  if (!error_.empty()) return false;
  // The first error sticks, so once decoding has failed no later piece reaches the sink.
  return chunked_ ? Dechunk(bytes) : Decoded(bytes);
}

bool PayloadDecoder::Finish() {
  if (!error_.empty()) return false;
  // A chunked body whose last chunk came is whole even without the final empty line.
  if (chunked_ && state_ != Chunk::kDone && state_ != Chunk::kTrailer) {
    return Fail("the chunked body ends before its last chunk");
  }
  // The compressed data must have reached zlib's end-of-stream mark.
  if (inflater_ && !inflater_->ended) return Fail("the compressed body ends early");
  return true;
}

}  // namespace lanzhou
