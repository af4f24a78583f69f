// The HTTP start line and header fields of a stored or archived message, read leniently
// (CR LF or LF line ends, up to the first empty line), and the response head the archive
// writes for a stored response.
#ifndef ARCHIVE_HTTP_HEAD_H_
#define ARCHIVE_HTTP_HEAD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanzhou {

struct HttpHead {
  std::string start_line;
  std::vector<std::pair<std::string, std::string>> fields;  // names and values, trimmed
  size_t length = 0;      // bytes of the text up to and including the empty line (all when none)
  bool complete = false;  // an empty line ended the head

  // The first field of that name (case-insensitive), or empty.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
};

// Reads the head at the start of `text`. Lines without a colon after the start line are left
// out.
HttpHead ParseHttpHead(std::string_view text);

// The status code of a start line "HTTP/x.y NNN ...", or 0.
int StatusCodeOf(std::string_view start_line);

// The response head archived for a stored response whose body has `body_size` bytes: the
// stored status line (HTTP/1.1 200 OK when the stored one is missing or no status line) and
// fields, with Content-Encoding and Transfer-Encoding renamed X-Orig-Content-Encoding and
// X-Orig-Transfer-Encoding (the cache holds the decoded body) and Content-Length giving the
// stored size; CR LF line ends, closed by the empty line.
std::string ArchivedResponseHead(std::string_view stored_head, uint64_t body_size);

// The media type of a Content-Type value: the part before ";", trimmed.
std::string MediaTypeOf(std::string_view content_type);

}  // namespace lanzhou

#endif  // ARCHIVE_HTTP_HEAD_H_
