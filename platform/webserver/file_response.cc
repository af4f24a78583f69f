/*
 * Builds the HTTP answers that carry a regular file or report on it. PlanFileAnswer chooses the
 * case in a fixed order: 304 when the client's copy is current, then 206 or 416 from the Range
 * header, and otherwise 200. It records the header block together with the stretch of the file
 * that follows it. FileAnswer reads a stretch of up to kInlineBodyLimit bytes into that block and
 * closes the descriptor; a longer stretch is attached to the Answer with its offset and length.
 * SmallFileAnswer only ever inlines, and it leaves the descriptor open.
 */
#include "platform/webserver/file_response.h"

#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/webserver/byte_range.h"

namespace lanzhou::webserver {
namespace {

// Appends bytes [offset, offset + length) of `fd` to `out`; false when the file ran short.
bool AppendFileBytes(int fd, off_t offset, size_t length, std::string& out) {
  // The string grows first so that pread writes straight into it. When this returns false the
  // string holds an unfilled tail, and every caller then drops it.
  size_t start = out.size();
  out.resize(start + length);
  size_t done = 0;
  while (done < length) {
    // pread leaves the descriptor's file offset alone. The loop covers short reads, while a return
    // of 0 (end of file, the file shrank) or -1 (any error, EINTR included) gives up.
    ssize_t got = pread(fd, out.data() + start + done, length - done, offset + off_t(done));
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

const char* ConnectionHeader(bool keep_alive) {
  // Each of these strings ends the head with its empty line, so every builder appends it last.
  return keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
}

std::string Validators(const struct stat& file) {
  return "Last-Modified: " + HttpDate(file.st_mtime) + "\r\nEtag: " + EntityTag(file) + "\r\n";
}

std::string PartHeaders(std::string_view type, const struct stat& file, const ByteRange& range,
                        const HttpRequest& request, std::time_t now, bool keep_alive) {
  std::string headers = StatusLine(206, request.minor_version) + kNoCacheHeaders;
  headers += "Content-Type: " + std::string(type) + "\r\n" + Validators(file);
  // For bytes 0-499 of a 1000-byte file this gives Content-Length 500 and "Content-Range: bytes
  // 0-499/1000". The headers are the same for HEAD, where no body follows.
  headers += "Content-Length: " + std::to_string(range.last - range.first + 1) + "\r\n";
  headers += "Accept-Ranges: bytes\r\n";
  headers += "Content-Range: bytes " + std::to_string(range.first) + "-" +
             std::to_string(range.last) + "/" + std::to_string(file.st_size) + "\r\n";
  headers += "Date: " + HttpDate(now) + "\r\n";
  return headers + ConnectionHeader(keep_alive);
}

std::string NotModifiedHeaders(const struct stat& file, const HttpRequest& request, std::time_t now,
                               bool keep_alive) {
  std::string headers = StatusLine(304, request.minor_version) + kNoCacheHeaders;
  headers += Validators(file) + "Date: " + HttpDate(now) + "\r\n";
  return headers + ConnectionHeader(keep_alive);
}

std::string UnsatisfiableHeaders(const struct stat& file, const HttpRequest& request,
                                 std::time_t now, bool keep_alive) {
  std::string headers = StatusLine(416, request.minor_version) + kNoCacheHeaders;
  headers += "Content-Range: bytes */" + std::to_string(file.st_size) + "\r\n";
  headers += "Content-Length: 0\r\nDate: " + HttpDate(now) + "\r\n";
  return headers + ConnectionHeader(keep_alive);
}

// Whether an If-None-Match list names `tag`: "*", or one of its tags, weak ones included.
bool NamesTag(std::string_view list, const std::string& tag) {
  while (!list.empty()) {
    // For ` W/"ff.10" , "x"`, the first item trims to W/"ff.10", loses its "W/" and then equals
    // the tag. Tags compare with their quotes included, as EntityTag writes them.
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The range the request asks for, unless an If-Range names another version of the file.
ByteRange RequestedRange(const HttpRequest& request, const struct stat& file) {
  if (!request.range) return ByteRange{};
  // If-Range may hold either the tag or the date, and each is compared as exact text. Any mismatch
  // gives an empty ByteRange, which PlanFileAnswer treats as neither part nor unsatisfiable, so
  // the whole file is sent.
  if (request.if_range && *request.if_range != EntityTag(file) &&
      *request.if_range != HttpDate(file.st_mtime))
    return ByteRange{};
  return ParseByteRange(*request.range, file.st_size);
}

}  // namespace

std::string EntityTag(const struct stat& file) {
  // "<modification time in hex>.<size>", written without printf: this runs for every file sent.
  char hex[2 * sizeof(unsigned long)];
  char* start = std::end(hex);
  unsigned long time = static_cast<unsigned long>(file.st_mtime);
  do {
    *--start = "0123456789abcdef"[time & 15];
    time >>= 4;
  } while (time != 0);
  std::string tag;
  tag.reserve(48);
  tag.append("\"").append(start, std::end(hex)).append(".");
  tag.append(std::to_string(static_cast<int64_t>(file.st_size))).append("\"");
  return tag;
}

std::string WholeFileHeaders(std::string_view type, const struct stat& file, std::time_t now,
                             bool keep_alive) {
  // Built by appending into one reserved block: this runs for every page served.
  std::string headers;
  headers.reserve(400);
  headers.append("HTTP/1.1 200 OK\r\n").append(kNoCacheHeaders);
  headers.append("Content-Type: ").append(type).append("\r\n");
  headers.append("Last-Modified: ").append(HttpDate(file.st_mtime));
  headers.append("\r\nEtag: ").append(EntityTag(file));
  headers.append("\r\nContent-Length: ").append(std::to_string(file.st_size));
  headers.append("\r\nAccept-Ranges: bytes\r\nDate: ").append(HttpDate(now)).append("\r\n");
  headers.append(ConnectionHeader(keep_alive));
  return headers;
}

bool ClientCopyIsCurrent(const HttpRequest& request, const struct stat& file) {
  // When If-None-Match is present it alone decides, even when it names no tag. A date that does
  // not parse means the copy is not current. With a file time of 1000, a "since" of 1000 is
  // current and 999 is not.
  if (request.if_none_match) return NamesTag(*request.if_none_match, EntityTag(file));
  if (!request.if_modified_since) return false;
  std::optional<std::time_t> since = ParseHttpDate(*request.if_modified_since);
  return since && file.st_mtime <= *since;
}

namespace {

// What an answer to `request` from `file` holds: its status line and headers, and the stretch
// of the file that follows them.
struct AnswerPlan {
  std::string bytes;
  // The stretch of the file after the headers. A length of 0 means no body, as for 304, 416 and
  // every HEAD.
  off_t offset = 0;
  off_t length = 0;
  bool keep_alive = false;
};

AnswerPlan PlanFileAnswer(const HttpRequest& request, const struct stat& file,
                          std::string_view type, bool head_only, std::time_t now) {
  AnswerPlan plan;
  // A request that announced a body never keeps the connection.
  plan.keep_alive = request.keep_alive && !request.has_body;
  // The 304 test comes before the Range test, so a current copy is never sent a part.
  if (ClientCopyIsCurrent(request, file)) {
    plan.bytes = NotModifiedHeaders(file, request, now, plan.keep_alive);
  } else if (ByteRange range = RequestedRange(request, file); range.kind == ByteRange::kPart) {
    plan.bytes = PartHeaders(type, file, range, request, now, plan.keep_alive);
    plan.offset = range.first;
    // For HEAD the offset is kept but nothing is read or attached.
    plan.length = head_only ? 0 : range.last - range.first + 1;
  } else if (range.kind == ByteRange::kUnsatisfiable) {
    plan.bytes = UnsatisfiableHeaders(file, request, now, plan.keep_alive);
  } else {
    plan.bytes = WholeFileHeaders(type, file, now, plan.keep_alive);
    plan.length = head_only ? 0 : file.st_size;
  }
  return plan;
}

// The planned answer with its body read from `fd` into the headers' block; nothing when the
// file ran short.
std::optional<Answer> InlineAnswer(AnswerPlan plan, int fd) {
  if (plan.length > 0) {
    plan.bytes.reserve(plan.bytes.size() + size_t(plan.length));
    if (!AppendFileBytes(fd, plan.offset, size_t(plan.length), plan.bytes)) return std::nullopt;
  }
  return Answer(std::move(plan.bytes), !plan.keep_alive);
}

}  // namespace

std::optional<Answer> FileAnswer(const HttpRequest& request, int fd, const struct stat& file,
                                 std::string_view type, bool head_only, std::time_t now) {
  AnswerPlan plan = PlanFileAnswer(request, file, type, head_only, now);
  // A small body goes in the headers' block; a larger one is sent from the open file.
  if (plan.length <= off_t(kInlineBodyLimit)) {
    std::optional<Answer> answer = InlineAnswer(std::move(plan), fd);
    close(fd);
    return answer;
  }
  Answer answer(std::move(plan.bytes), !plan.keep_alive);
  // From here on the Answer holds the descriptor, with the stretch to send from it.
  answer.AttachFile(fd, plan.offset, plan.length);
  return answer;
}

std::optional<Answer> SmallFileAnswer(const HttpRequest& request, int fd, const struct stat& file,
                                      std::string_view type, bool head_only, std::time_t now) {
  // This compares the file's size, not the planned length, so even a HEAD or a small range of a
  // larger file gets nothing.
  if (file.st_size > off_t(kInlineBodyLimit)) return std::nullopt;
  return InlineAnswer(PlanFileAnswer(request, file, type, head_only, now), fd);
}

}  // namespace lanzhou::webserver
