// An open file descriptor with one owner, closed when the owner goes.
#ifndef PLATFORM_WEBSERVER_UNIQUE_FD_H_
#define PLATFORM_WEBSERVER_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace lanzhou::webserver {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // Gives up ownership: the caller closes the descriptor.
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_UNIQUE_FD_H_
