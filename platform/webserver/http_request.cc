/*
 * Parses one HTTP/1.x request head from the start of a buffer that may hold less than a head, or
 * more. It first finds the empty line within kRequestHeadLimit bytes. It then splits the head into
 * lines ended by LF, with an optional CR, and reads the first as the request line and the rest as
 * headers, keeping only those the answers use. Without an empty line below the limit the result is
 * incomplete, so the caller reads more. Reaching the limit, a NUL byte or any malformed line gives
 * kBad with the status to answer. Keep-alive follows the Connection header when there is one, and
 * otherwise the minor version.
 */
#include "platform/webserver/http_request.h"

#include <algorithm>

namespace lanzhou::webserver {
namespace {

// ASCII only, whatever the process's locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  // "Keep-Alive, Upgrade" contains "keep-alive". The check runs at every offset.
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (EqualsIgnoringCase(text.substr(i, word.size()), word)) return true;
  return false;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The length of the head: up to and including the empty line ("\r\n" or "\n" alone); 0 when
// `data` does not hold it yet.
size_t HeadLength(std::string_view data) {
  // In "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the LF after "a" is followed by "\r\n", so the length
  // runs through the final LF. A bare "\n\n" also ends the head.
  for (size_t at = data.find('\n'); at != std::string_view::npos; at = data.find('\n', at + 1)) {
    if (at + 1 < data.size() && data[at + 1] == '\n') return at + 2;
    if (at + 2 < data.size() && data[at + 1] == '\r' && data[at + 2] == '\n') return at + 3;
  }
  return 0;
}

bool IsToken(std::string_view text) {
  // Letters, '-' and '_' only, so a method holding a digit is refused.
  auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
  };
  return !text.empty() && std::all_of(text.begin(), text.end(), letter);
}

ParsedHead Bad(int status, int minor_version = 0) {
  ParsedHead parsed;
  parsed.status = HeadStatus::kBad;
  parsed.bad_status = status;
  parsed.minor_version = minor_version;
  return parsed;
}

// "GET /path?query HTTP/1.1"; false when it is not such a line (`bad` tells the answer).
bool ParseRequestLine(std::string_view line, HttpRequest& request, int& bad) {
  size_t first = line.find(' ');
  // "GET /a?b=1 HTTP/1.1" gives method "GET", target "/a?b=1" and version "HTTP/1.1". Two spaces
  // after the method leave the target empty, and a third word makes the version longer than 8
  // bytes; both give 400.
  size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  bad = 400;
  if (second == std::string_view::npos) return false;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || target.empty() || target.front() != '/') return false;
  if (version.size() != 8 || !version.starts_with("HTTP/") || version[6] != '.') return false;
  // "HTTP/2.0" and "HTTP/1.2" get 505, but "HTTP/1.10" already failed the shape test above with
  // 400.
  if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
    bad = 505;
    return false;
  }
  request.method = method;
  request.minor_version = version[7] - '0';
  size_t question = target.find('?');
  request.path = target.substr(0, question);
  // "/a?" leaves an empty query that is still present.
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  return true;
}

// One "Name: value" line; false when it is none.
bool ParseHeader(std::string_view line, HttpRequest& request, bool& connection_named) {
  size_t colon = line.find(':');
  // A line starting with a space or tab continues the previous header and is refused. A colon at 0
  // would leave the name empty.
  if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t')
    return false;
  std::string_view name = line.substr(0, colon);
  std::string_view value = Trim(line.substr(colon + 1));
  if (EqualsIgnoringCase(name, "Connection")) {
    connection_named = true;
    // Any value without "keep-alive", "close" included, turns it off. A later Connection header
    // overrides an earlier one, as do later duplicates of the headers below.
    request.keep_alive = ContainsIgnoringCase(value, "keep-alive");
  } else if (EqualsIgnoringCase(name, "Content-Length")) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    // "0" and "00" mean no body. The digits may be of any length, since their value is never
    // computed.
    if (value.find_first_not_of('0') != std::string_view::npos) request.has_body = true;
  } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
    // Any value at all marks a body.
    request.has_body = true;
  } else if (EqualsIgnoringCase(name, "Range")) {
    request.range = std::string(value);
  } else if (EqualsIgnoringCase(name, "If-None-Match")) {
    request.if_none_match = std::string(value);
  } else if (EqualsIgnoringCase(name, "If-Modified-Since")) {
    request.if_modified_since = std::string(value);
  } else if (EqualsIgnoringCase(name, "If-Range")) {
    request.if_range = std::string(value);
  }
  return true;
}

}  // namespace

ParsedHead ParseRequestHead(std::string_view data) {
  // The empty line is looked for only in the first 16 KiB. A head that ends later is incomplete
  // until that many bytes have arrived, and is refused with 431 after.
  size_t length = HeadLength(data.substr(0, kRequestHeadLimit));
  if (length == 0) return data.size() >= kRequestHeadLimit ? Bad(431) : ParsedHead{};
  std::string_view head = data.substr(0, length);
  if (head.find('\0') != std::string_view::npos) return Bad(400);
  ParsedHead parsed;
  HttpRequest& request = parsed.request;
  bool connection_named = false;
  bool first = true;
  while (!head.empty()) {
    size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    // The head ends with the empty line's LF, so every line before the break has its LF and `end`
    // is never npos here.
    head.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    int bad = 400;
    if (first ? !ParseRequestLine(line, request, bad)
              : !ParseHeader(line, request, connection_named))
      return Bad(bad, first ? 0 : request.minor_version);
    first = false;
  }
  // A head that is only an empty line, such as "\r\n\r\n", never reaches a request line.
  if (first) return Bad(400);
  // Without a Connection header, HTTP/1.1 keeps the connection and HTTP/1.0 closes it.
  if (!connection_named) request.keep_alive = request.minor_version == 1;
  parsed.status = HeadStatus::kComplete;
  parsed.head_length = length;
  return parsed;
}

}  // namespace lanzhou::webserver
