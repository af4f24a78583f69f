#include "archive/warc_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "archive/sha256_digest.h"

namespace lanzhou {
namespace {

constexpr size_t kChunk = 1 << 18;
// The fastest deflate level: archives of a capture are written as it ends, and the records
// are mostly images that deflate does little for.
constexpr int kLevel = Z_BEST_SPEED;

// Reads `size` bytes of `fd` from its start in pieces, handing each to `piece`. False when
// the file ends early or a read fails.
bool ReadBody(int fd, uint64_t size, const std::function<bool(std::string_view)>& piece) {
  // One buffer a thread, not one a body: a capture has tens of thousands of small bodies.
  thread_local std::string buffer(kChunk, '\0');
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
    const ssize_t n = pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!piece(std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
    done += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

// One gzip member at a time, written through to the output file; one deflate state for all
// of them, reset between members.
class WarcWriter::Deflater {
 public:
  explicit Deflater(OutputFile& out) : out_(out), buffer_(kChunk, '\0') {
    std::memset(&stream_, 0, sizeof(stream_));
    initialised_ =
        deflateInit2(&stream_, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (initialised_) deflateEnd(&stream_);
  }
  // Starts a new member.
  void Begin() { ok_ = initialised_ && deflateReset(&stream_) == Z_OK; }
  bool Add(std::string_view bytes) { return Run(bytes, Z_NO_FLUSH); }
  bool Finish() { return Run({}, Z_FINISH); }

 private:
  bool Run(std::string_view bytes, int flush) {
    if (!ok_) return false;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      const int status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) return ok_ = false;
      const size_t produced = buffer_.size() - stream_.avail_out;
      if (produced > 0 && !out_.Write(std::string_view(buffer_.data(), produced))) {
        return ok_ = false;
      }
      if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_in == 0) return true;
    }
  }

  OutputFile& out_;
  std::string buffer_;
  z_stream stream_;
  bool initialised_ = false;
  bool ok_ = false;
};

bool ComputeDigests(const WarcBlock& block, BlockDigests* digests, std::string* error) {
  Sha256 whole;
  Sha256 payload;
  whole.Update(block.head);
  if (block.body_fd >= 0) {
    const bool read = ReadBody(block.body_fd, block.body_size, [&](std::string_view piece) {
      whole.Update(piece);
      payload.Update(piece);
      return true;
    });
    if (!read) {
      *error = "the stored body is shorter than its size or cannot be read";
      return false;
    }
  }
  digests->block = std::string(kDigestLabel) + whole.HexDigest();
  digests->payload = block.has_payload ? std::string(kDigestLabel) + payload.HexDigest() : "";
  return true;
}

WarcWriter::WarcWriter() = default;
WarcWriter::~WarcWriter() = default;

bool WarcWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  return file_.Open(path, error);
}

bool WarcWriter::Write(const WarcFields& fields, const WarcBlock& block, MemberSpan* span,
                       std::string* error) {
  const uint64_t start = file_.size();
  std::string head = "WARC/1.1\r\n";
  for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
  const uint64_t length = block.head.size() + (block.body_fd >= 0 ? block.body_size : 0);
  head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  if (!deflater_) deflater_ = std::make_unique<Deflater>(file_);
  Deflater& deflater = *deflater_;
  deflater.Begin();
  bool ok = deflater.Add(head) && deflater.Add(block.head);
  bool body_whole = true;
  if (ok && block.body_fd >= 0) {
    const bool read = ReadBody(block.body_fd, block.body_size,
                               [&](std::string_view piece) { return ok = deflater.Add(piece); });
    body_whole = read || !ok;  // a failed write stops the reading too
  }
  ok = ok && body_whole && deflater.Add("\r\n\r\n") && deflater.Finish();
  if (!ok) {
    *error = !body_whole ? "the stored body changed while it was archived"
                         : "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (span) *span = {start, file_.size() - start};
  return true;
}

bool WarcWriter::Commit(std::string* error) { return file_.Commit(error); }

}  // namespace lanzhou
