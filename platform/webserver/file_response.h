// The answer that carries a whole file. The status line and every header go out in one write,
// and a small file's body goes in that same write: a page then costs the client one packet,
// where civetweb's own file answer sends each header line as a packet of its own. A large
// body follows with sendfile. Requests for part of a file (Range) or only for a newer copy
// (If-None-Match, If-Modified-Since) are left to civetweb, which answers 206 and 304; the
// validators sent here are the ones it compares against.
#ifndef PLATFORM_WEBSERVER_FILE_RESPONSE_H_
#define PLATFORM_WEBSERVER_FILE_RESPONSE_H_

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

struct mg_connection;

namespace lanzhou::webserver {

// Bodies up to this size are read into the header's buffer and sent with it.
inline constexpr size_t kInlineBodyLimit = 64 * 1024;

// "Sun, 13 Dec 2026 02:59:18 GMT", whatever the process's locale.
std::string HttpDate(std::time_t when);

// The ETag civetweb gives a file, so that its 304 answers match what a client got here.
std::string EntityTag(const struct stat& file);

// The status line and headers of a 200 answer with the whole of `file` as `type`, ended by
// the empty line. `keep_alive` says whether the connection stays open afterwards.
std::string WholeFileHeaders(std::string_view type, const struct stat& file, std::time_t now,
                             bool keep_alive);

// Whether the request asks for part of the file or for a copy only when it changed.
bool AsksForPartOrNewer(const mg_connection* conn);

// Answers the request on `conn` with the open regular file `fd` (described by `file`):
// headers and, unless `head_only`, the body. Returns false, having sent nothing, when a small
// file could not be read whole (it shrank since `file` was taken); the caller answers then.
bool SendWholeFile(mg_connection* conn, int fd, const struct stat& file, std::string_view type,
                   bool head_only);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_FILE_RESPONSE_H_
