#include "platform/webserver/file_response.h"

#include <civetweb.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace lanzhou::webserver {
namespace {

constexpr size_t kCopyChunk = 256 * 1024;

// Writes all of `data`; false when the client is gone.
bool WriteAll(mg_connection* conn, std::string_view data) {
  while (!data.empty()) {
    int written = mg_write(conn, data.data(), data.size());
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Whether the connection stays open after this answer, as civetweb decides it: HTTP/1.1
// unless the client says "close", HTTP/1.0 only when it asks for keep-alive.
bool KeepsAlive(const mg_connection* conn) {
  const mg_request_info* request = mg_get_request_info(conn);
  const char* connection = mg_get_header(conn, "Connection");
  if (connection != nullptr) {
    std::string options(connection);
    for (char& c : options) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return options.find("keep-alive") != std::string::npos;
  }
  return request->http_version != nullptr && std::string_view(request->http_version) == "1.1";
}

// Appends bytes [offset, offset + length) of `fd` to `out`; false when the file ran short.
bool AppendFileBytes(int fd, off_t offset, size_t length, std::string& out) {
  size_t start = out.size();
  out.resize(start + length);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, out.data() + start + done, length - done, offset + off_t(done));
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// The body through sendfile, from the open file itself: /proc/self/fd names this very file
// even if its path was changed meanwhile. Without /proc the body is copied.
bool SendBody(mg_connection* conn, int fd, const struct stat& file) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  struct stat named {};
  if (stat(self.c_str(), &named) == 0 && named.st_ino == file.st_ino && named.st_dev == file.st_dev)
    return mg_send_file_body(conn, self.c_str()) >= 0;
  std::string chunk;
  for (off_t offset = 0; offset < file.st_size; offset += off_t(chunk.size())) {
    chunk.clear();
    size_t length = std::min<size_t>(kCopyChunk, size_t(file.st_size - offset));
    if (!AppendFileBytes(fd, offset, length, chunk) || !WriteAll(conn, chunk)) return false;
  }
  return true;
}

}  // namespace

std::string HttpDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  gmtime_r(&when, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string EntityTag(const struct stat& file) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%lx.%" PRId64 "\"", static_cast<unsigned long>(file.st_mtime),
                static_cast<int64_t>(file.st_size));
  return text;
}

std::string WholeFileHeaders(std::string_view type, const struct stat& file, std::time_t now,
                             bool keep_alive) {
  std::string headers = "HTTP/1.1 200 OK\r\n";
  // The copy changes with every capture: a browser must ask again each time.
  headers += "Cache-Control: no-cache, no-store, must-revalidate, private, max-age=0\r\n";
  headers += "Expires: 0\r\nPragma: no-cache\r\n";
  headers += "Content-Type: " + std::string(type) + "\r\n";
  headers += "Last-Modified: " + HttpDate(file.st_mtime) + "\r\n";
  headers += "Etag: " + EntityTag(file) + "\r\n";
  headers += "Content-Length: " + std::to_string(file.st_size) + "\r\n";
  headers += "Accept-Ranges: bytes\r\n";
  headers += "Date: " + HttpDate(now) + "\r\n";
  headers += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return headers;
}

bool AsksForPartOrNewer(const mg_connection* conn) {
  return mg_get_header(conn, "Range") != nullptr ||
         mg_get_header(conn, "If-None-Match") != nullptr ||
         mg_get_header(conn, "If-Modified-Since") != nullptr;
}

bool SendWholeFile(mg_connection* conn, int fd, const struct stat& file, std::string_view type,
                   bool head_only) {
  std::string answer = WholeFileHeaders(type, file, std::time(nullptr), KeepsAlive(conn));
  if (head_only) {
    WriteAll(conn, answer);
    return true;
  }
  size_t size = size_t(file.st_size);
  if (size <= kInlineBodyLimit) {
    answer.reserve(answer.size() + size);
    if (!AppendFileBytes(fd, 0, size, answer)) return false;
    WriteAll(conn, answer);
    return true;
  }
  // Once the headers are out a failure cannot be answered any more; the client sees a body
  // shorter than announced, as from any server whose file shrank while it was sent.
  if (WriteAll(conn, answer)) SendBody(conn, fd, file);
  return true;
}

}  // namespace lanzhou::webserver
