/*
 * Implements the two ByteSource kinds behind FileSource and MaybeGzipSource. File reads a
 * descriptor it owns and retries interrupted reads. Gzip reads its first buffer from the inner
 * source to look for the gzip magic. Without the magic, that buffer and then the inner source pass
 * through unchanged. With it, consecutive gzip members are inflated, with the z_stream reset
 * between members.
 */
#include "archive/byte_source.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lanzhou {
namespace {

class File : public ByteSource {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() override { close(fd_); }
  ssize_t Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = std::string("cannot read the archive: ") + std::strerror(errno);
      return n;
    }
  }

 private:
  int fd_;
};

// Compressed input is read from the inner source in 64 KiB pieces.
constexpr size_t kInputSize = 1 << 16;

class Gzip : public ByteSource {
 public:
  explicit Gzip(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)), input_(kInputSize) {
    std::memset(&stream_, 0, sizeof(stream_));
  }
  ~Gzip() override {
    if (started_) inflateEnd(&stream_);
  }

  ssize_t Read(char* buffer, size_t size) override {
    if (!Start()) return -1;
    if (!gzip_) return Plain(buffer, size);
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    // avail_out is a zlib uInt, so one call fills at most 1 GiB.
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    // The loop goes on while no byte has been produced, refilling input and crossing member
    // boundaries, so an empty member does not look like the end.
    while (stream_.avail_out == size && size > 0) {
      if (stream_.avail_in == 0) {
        const ssize_t n = Fill();
        if (n < 0) return -1;
        // The end of input is clean only between members.
        if (n == 0) {
          if (in_member_) return Fail("the archive is cut short inside a gzip member");
          return 0;
        }
      }
      if (!in_member_) {
        // A new member: it must start with the magic too, else the rest is not gzip.
        if (stream_.avail_in >= 1 && stream_.next_in[0] != 0x1F) {
          return Fail("the archive holds data that is not gzip after a gzip member");
        }
        // inflateReset keeps the gzip mode set by inflateInit2 and readies the stream for the next
        // member.
        inflateReset(&stream_);
        in_member_ = true;
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        in_member_ = false;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return Fail("the archive's gzip data is corrupt");
      } else if (status == Z_BUF_ERROR && stream_.avail_in != 0) {
        return Fail("the archive's gzip data is corrupt");
      }
    }
    return static_cast<ssize_t>(size - stream_.avail_out);
  }

 private:
  bool Start() {
    if (started_) return true;
    started_ = true;
    const ssize_t n = Fill();
    if (n < 0) return false;
    // Two bytes are needed, so an empty or one-byte source is passed through as plain data.
    gzip_ = n >= 2 && static_cast<unsigned char>(input_[0]) == 0x1F &&
            static_cast<unsigned char>(input_[1]) == 0x8B;
    // 15 + 16 asks zlib for a 32 KiB window and gzip headers only.
    if (gzip_ && inflateInit2(&stream_, 15 + 16) != Z_OK) {
      Fail("cannot start decompressing");
      return false;
    }
    return true;
  }

  ssize_t Fill() {
    const ssize_t n = inner_->Read(input_.data(), input_.size());
    if (n < 0) {
      error_ = inner_->error();
      return -1;
    }
    // Plain also uses next_in and avail_in as its cursor into the first buffer that Start read.
    stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
    stream_.avail_in = static_cast<uInt>(n);
    return n;
  }

  // Plain data: what Start read first, then straight from the inner source.
  ssize_t Plain(char* buffer, size_t size) {
    if (stream_.avail_in > 0) {
      const size_t n = std::min<size_t>(size, stream_.avail_in);
      std::memcpy(buffer, stream_.next_in, n);
      stream_.next_in += n;
      stream_.avail_in -= static_cast<uInt>(n);
      return static_cast<ssize_t>(n);
    }
    const ssize_t n = inner_->Read(buffer, size);
    if (n < 0) error_ = inner_->error();
    return n;
  }

  ssize_t Fail(const std::string& message) {
    error_ = message;
    return -1;
  }

  std::unique_ptr<ByteSource> inner_;
  std::vector<char> input_;
  z_stream stream_;
  bool started_ = false;
  bool gzip_ = false;
  bool in_member_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> FileSource(int fd) { return std::make_unique<File>(fd); }

std::unique_ptr<ByteSource> MaybeGzipSource(std::unique_ptr<ByteSource> inner) {
  return std::make_unique<Gzip>(std::move(inner));
}

}  // namespace lanzhou
