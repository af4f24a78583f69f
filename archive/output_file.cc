/*
 * Writes a file whole or not at all. Open creates a unique temporary beside the target. Write
 * collects bytes in a 1 MiB buffer and sends larger pieces straight to the file, and Commit
 * flushes, closes and renames the temporary over the target. A failed write is remembered until
 * Commit, and the destructor removes the temporary if Commit never ran.
 */
#include "archive/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/write_all.h"

namespace lanzhou {
namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(temporary_.c_str());
  }
}

bool OutputFile::Open(const std::string& target, std::string* error) {
  target_ = target;
  temporary_ = target + ".XXXXXX";
  fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  // mkostemp creates the file readable by its owner only; 0644 gives the finished file ordinary
  // permissions.
  fchmod(fd_, 0644);
  buffer_.reserve(kBufferSize);
  return true;
}

bool OutputFile::Flush() {
  if (!failed_ && !buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) {
    failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

bool OutputFile::Write(std::string_view bytes) {
  // Once a write has failed, every later Write returns false.
  if (failed_ || fd_ < 0) return false;
  size_ += bytes.size();
  // The buffer is flushed first so bytes reach the file in order when a large piece follows.
  if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return false;
  if (bytes.size() >= kBufferSize) {
    if (!WriteAll(fd_, bytes.data(), bytes.size())) failed_ = true;
    return !failed_;
  }
  buffer_.append(bytes);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = "cannot write " + target_;
    return false;
  }
  const bool written = Flush();
  // errno is saved after the flush because close may change it; the message uses it when the flush
  // failed, otherwise errno from close or rename.
  const int saved = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!written || !closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = "cannot write " + target_ + ": " + std::strerror(written ? errno : saved);
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

}  // namespace lanzhou
