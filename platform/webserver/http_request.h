// The head of an HTTP/1.x request as the preview server reads it from a connection: the
// request line and the few headers its answers depend on. Nothing is decoded here: the path
// stays as sent, so that request_path.h sees an encoded "/" or NUL as such.
#ifndef PLATFORM_WEBSERVER_HTTP_REQUEST_H_
#define PLATFORM_WEBSERVER_HTTP_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lanzhou::webserver {

// A head longer than this (request line and headers) is refused.
inline constexpr size_t kRequestHeadLimit = 16 * 1024;

struct HttpRequest {
  std::string method;
  std::string path;                  // the target up to "?", as sent
  std::optional<std::string> query;  // what follows "?", when there is one
  int minor_version = 1;             // HTTP/1.<minor_version>
  bool keep_alive = true;            // whether the connection may serve another request
  bool has_body = false;             // Content-Length above 0, or Transfer-Encoding
  std::optional<std::string> range;
  std::optional<std::string> if_none_match;
  std::optional<std::string> if_modified_since;
  std::optional<std::string> if_range;
};

enum class HeadStatus {
  kIncomplete,  // no empty line yet, and still below kRequestHeadLimit
  kComplete,    // `request` and `head_length` are set
  kBad,         // not an HTTP/1.x request head; `bad_status` says which answer fits
};

struct ParsedHead {
  HeadStatus status = HeadStatus::kIncomplete;
  HttpRequest request;
  size_t head_length = 0;  // bytes up to and including the empty line
  int bad_status = 400;    // 400, or 505 for an HTTP version other than 1.0 and 1.1
  int minor_version = 0;   // of a bad head, when its version could be read
};

// Reads one request head from the start of `data` (which may hold more after it).
ParsedHead ParseRequestHead(std::string_view data);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_HTTP_REQUEST_H_
