/*
 * Reads HTTP heads leniently and writes the head archived for a stored response. ParseHttpHead
 * splits the text into a start line and trimmed fields up to the first empty line. StatusCodeOf
 * accepts only a three-digit code after "HTTP/". ArchivedResponseHead rebuilds a CR LF head from
 * the parsed fields with a Content-Length for the stored body.
 */
#include "archive/http_head.h"

#include <algorithm>
#include <cctype>

namespace lanzhou {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // ASCII case-insensitive comparison of field names.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A trailing CR is trimmed too, along with blanks.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string HttpHead::Value(std::string_view name) const {
  for (const auto& [n, v] : fields) {
    if (SameName(n, name)) return v;
  }
  return {};
}

bool HttpHead::Has(std::string_view name) const {
  return std::any_of(fields.begin(), fields.end(),
                     [&](const auto& field) { return SameName(field.first, name); });
}

HttpHead ParseHttpHead(std::string_view text) {
  HttpHead head;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, next - pos);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // One CR before the LF is dropped; any CR or NUL left inside the line becomes a space, so a
    // field value cannot carry a line break into a written head.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    std::string clean(line);
    std::replace(clean.begin(), clean.end(), '\r', ' ');  // no stray line breaks
    std::replace(clean.begin(), clean.end(), '\0', ' ');
    line = clean;
    if (line.empty()) {
      // A text ending in a lone "\r" gives an empty last line with no LF, so the head is not
      // marked complete.
      head.complete = end != std::string_view::npos;
      break;
    }
    if (first) {
      head.start_line = std::string(Trimmed(line));
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    // Lines with no colon, or starting with one, are dropped; folded continuation lines are lost
    // this way.
    if (colon == std::string_view::npos || colon == 0) continue;
    head.fields.emplace_back(std::string(Trimmed(line.substr(0, colon))),
                             std::string(Trimmed(line.substr(colon + 1))));
  }
  // After the loop pos is just past the empty line, or the text's end when there was none.
  head.length = pos;
  return head;
}

int StatusCodeOf(std::string_view start_line) {
  if (start_line.substr(0, 5) != "HTTP/") return 0;
  const size_t space = start_line.find(' ');
  // The start line needs three characters after the first space: "HTTP/1.1 20" gives 0.
  if (space == std::string_view::npos || start_line.size() < space + 4) return 0;
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    const char c = start_line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  // The code must end the line or be followed by a space: "HTTP/1.1 404 Not Found" gives 404,
  // "HTTP/1.1 2000" gives 0.
  if (start_line.size() > space + 4 && start_line[space + 4] != ' ') return 0;
  return code;
}

std::string ArchivedResponseHead(std::string_view stored_head, uint64_t body_size) {
  const HttpHead head = ParseHttpHead(stored_head);
  // The stored start line is kept only when it has a valid status code.
  std::string text = StatusCodeOf(head.start_line) != 0 ? head.start_line : "HTTP/1.1 200 OK";
  text += "\r\n";
  for (const auto& [name, value] : head.fields) {
    // The stored Content-Length is dropped; the one written at the end gives the stored body's
    // size.
    if (SameName(name, "Content-Length")) continue;
    if (SameName(name, "Content-Encoding") || SameName(name, "Transfer-Encoding")) {
      text += "X-Orig-";
    }
    text += name + ": " + value + "\r\n";
  }
  text += "Content-Length: " + std::to_string(body_size) + "\r\n\r\n";
  return text;
}

std::string MediaTypeOf(std::string_view content_type) {
  // "text/html; charset=utf-8" gives "text/html"; case is kept as stored.
  return std::string(Trimmed(content_type.substr(0, content_type.find(';'))));
}

}  // namespace lanzhou
