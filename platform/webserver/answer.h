// What the preview server sends for one request: bytes ready to go (status line, headers and
// perhaps a small body), then perhaps a stretch of an open file. Built by the request's
// handler, sent by the connection loop (connection_loop.h) without blocking.
#ifndef PLATFORM_WEBSERVER_ANSWER_H_
#define PLATFORM_WEBSERVER_ANSWER_H_

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace lanzhou::webserver {

class Answer {
 public:
  Answer() = default;
  explicit Answer(std::string bytes, bool close_after)
      : bytes_(std::move(bytes)), close_after_(close_after) {}
  ~Answer();
  Answer(Answer&& other) noexcept;
  Answer& operator=(Answer&& other) noexcept;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  // Bytes [offset, offset + length) of the open file `fd`, which the answer then owns, are
  // sent after bytes().
  void AttachFile(int fd, off_t offset, off_t length);

  const std::string& bytes() const { return bytes_; }
  int file() const { return file_; }
  off_t file_offset() const { return offset_; }
  off_t file_length() const { return length_; }
  // Whether the connection ends once the answer is sent.
  bool close_after() const { return close_after_; }

 private:
  std::string bytes_;
  int file_ = -1;
  off_t offset_ = 0;
  off_t length_ = 0;
  bool close_after_ = false;
};

// The reason phrase of a status code ("Not Found").
std::string_view ReasonPhrase(int status);

// "HTTP/1.<minor_version> 404 Not Found\r\n".
std::string StatusLine(int status, int minor_version);

// An error answer: text/plain "Error 404: Not Found\n" + `text` (no body for HEAD), and the
// connection closes after it. `minor_version` is the request's HTTP/1.x.
Answer ErrorAnswer(int status, std::string_view text, int minor_version, bool head_only,
                   std::time_t now);

// A redirect (301, 302) to `location`, with no body.
Answer RedirectAnswer(int status, std::string_view location, bool keep_alive);

// 405 for a method other than GET and HEAD.
Answer MethodNotAllowedAnswer(int minor_version, bool keep_alive, std::time_t now);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_ANSWER_H_
