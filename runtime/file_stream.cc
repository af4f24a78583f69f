/*
 * Streams file contents through descriptors. FileReader reads only a regular file, opened without
 * following a link. FileWriter creates or truncates a file and removes it after any failed write
 * or close, so no partial file remains.
 */
#include "runtime/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/native_path.h"
#include "runtime/write_all.h"

namespace lanzhou {

int OpenRegularFileForReading(std::string_view path) {
  std::string native = NativePath(path);
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the fstat check then refuses
  // anything that is not a regular file.
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

FileReader::FileReader(std::string_view path) : fd_(OpenRegularFileForReading(path)) {}

FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

long FileReader::Read(std::uint8_t* data, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = read(fd_, data, size);
    // A read interrupted by a signal is retried; any other error returns -1.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

FileWriter::FileWriter(std::string_view path) : path_(NativePath(path)) {
  const std::string& native = path_;
  // A file whose owner may not write counts as read-only, even for root (see files.cc).
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return;
  }
  fd_ = open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) close(fd_);
}

bool FileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (!ok()) return false;
  if (!WriteAll(fd_, bytes.data(), bytes.size())) Discard();
  return !failed_;
}

bool FileWriter::Close() {
  if (fd_ < 0) return false;
  int fd = fd_;
  fd_ = -1;
  // fd_ is cleared before the close, so the destructor never closes the descriptor a second time.
  if (close(fd) == 0) return true;
  unlink(path_.c_str());
  return false;
}

void FileWriter::Discard() {
  failed_ = true;
  close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
}

}  // namespace lanzhou
