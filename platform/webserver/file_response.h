// The answers that carry a file, or tell that the client's copy is current: 200 with the whole
// file, 206 with part of it (Range), 304 (If-None-Match, If-Modified-Since) and 416 for a
// range beyond its end. The status line and every header go out in one block, and a small
// file's body in that same block: a page then costs the client one packet. A larger body
// follows from the open file itself (sendfile).
#ifndef PLATFORM_WEBSERVER_FILE_RESPONSE_H_
#define PLATFORM_WEBSERVER_FILE_RESPONSE_H_

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webserver/answer.h"
#include "platform/webserver/http_date.h"
#include "platform/webserver/http_request.h"

namespace lanzhou::webserver {

// Bodies up to this size are read into the header's block and sent with it.
inline constexpr size_t kInlineBodyLimit = 64 * 1024;

// Every answer of the server is a fresh copy: the copy changes with every capture, so a
// browser must ask again each time.
inline constexpr char kNoCacheHeaders[] =
    "Cache-Control: no-cache, no-store, must-revalidate, private, max-age=0\r\n"
    "Expires: 0\r\nPragma: no-cache\r\n";

// The file's entity tag: its modification time in hex and its size, "6b1e09e9.1708".
std::string EntityTag(const struct stat& file);

// The status line and headers of a 200 answer with the whole of `file` as `type`, ended by
// the empty line. `keep_alive` says whether the connection stays open afterwards.
std::string WholeFileHeaders(std::string_view type, const struct stat& file, std::time_t now,
                             bool keep_alive);

// Whether the client's copy of `file` is current: its If-None-Match names the file's tag (or
// "*"), or, without If-None-Match, its If-Modified-Since is no earlier than the file's time.
bool ClientCopyIsCurrent(const HttpRequest& request, const struct stat& file);

// The answer to `request` (GET, or HEAD when `head_only`) from the open regular file `fd`,
// described by `file`, of the given type; the answer owns `fd` from then on. Nothing when a
// small file could not be read whole (it shrank since `file` was taken): the caller answers.
std::optional<Answer> FileAnswer(const HttpRequest& request, int fd, const struct stat& file,
                                 std::string_view type, bool head_only, std::time_t now);

// The same answer from a file of at most kInlineBodyLimit bytes that the caller keeps open:
// `fd` is only read. Nothing when `file` is larger, or when the file could not be read whole.
std::optional<Answer> SmallFileAnswer(const HttpRequest& request, int fd, const struct stat& file,
                                      std::string_view type, bool head_only, std::time_t now);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_FILE_RESPONSE_H_
