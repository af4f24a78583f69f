/*
 * Builds what the server sends. Answer holds header bytes and optionally an open descriptor with a
 * byte span; it owns that descriptor and closes it when destroyed, replaced by a move or given
 * another file. The free functions assemble status lines and complete small answers (errors,
 * redirects, 405) as plain header text, and close_after carries whether the connection ends
 * afterwards.
 */
#include "platform/webserver/answer.h"

#include <unistd.h>

#include <utility>

#include "platform/webserver/file_response.h"

namespace lanzhou::webserver {

Answer::~Answer() {
  if (file_ >= 0) close(file_);
}

Answer::Answer(Answer&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      file_(std::exchange(other.file_, -1)),
      offset_(other.offset_),
      length_(other.length_),
      close_after_(other.close_after_) {}

Answer& Answer::operator=(Answer&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first, or it would leak once overwritten.
    if (file_ >= 0) close(file_);
    bytes_ = std::move(other.bytes_);
    file_ = std::exchange(other.file_, -1);
    offset_ = other.offset_;
    length_ = other.length_;
    close_after_ = other.close_after_;
  }
  return *this;
}

void Answer::AttachFile(int fd, off_t offset, off_t length) {
  // Attaching a second file closes the first one.
  if (file_ >= 0) close(file_);
  file_ = fd;
  offset_ = offset;
  length_ = length;
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 505:
      return "HTTP Version Not Supported";
    default:
      // Any status not listed, 500 included, gets "Internal Server Error".
      return "Internal Server Error";
  }
}

std::string StatusLine(int status, int minor_version) {
  return "HTTP/1." + std::to_string(minor_version) + " " + std::to_string(status) + " " +
         std::string(ReasonPhrase(status)) + "\r\n";
}

Answer ErrorAnswer(int status, std::string_view text, int minor_version, bool head_only,
                   std::time_t now) {
  std::string bytes = StatusLine(status, minor_version);
  bytes += kNoCacheHeaders;
  bytes += "Content-Type: text/plain; charset=utf-8\r\n";
  bytes += "Date: " + HttpDate(now) + "\r\nConnection: close\r\n\r\n";
  if (!head_only) {
    bytes += "Error " + std::to_string(status) + ": " + std::string(ReasonPhrase(status)) + "\n";
    bytes += text;
  }
  // No Content-Length is written, so the body ends only when the connection does; error answers
  // therefore always close.
  return Answer(std::move(bytes), true);
}

Answer RedirectAnswer(int status, std::string_view location, bool keep_alive) {
  // Redirects always write HTTP/1.1, whatever version the request used.
  std::string bytes = StatusLine(status, 1);
  bytes += "Location: " + std::string(location) + "\r\nContent-Length: 0\r\n";
  bytes += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return Answer(std::move(bytes), !keep_alive);
}

Answer MethodNotAllowedAnswer(int minor_version, bool keep_alive, std::time_t now) {
  std::string bytes = StatusLine(405, minor_version);
  bytes += "Allow: GET, HEAD\r\nContent-Length: 0\r\nDate: " + HttpDate(now) + "\r\n";
  bytes += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return Answer(std::move(bytes), !keep_alive);
}

}  // namespace lanzhou::webserver
