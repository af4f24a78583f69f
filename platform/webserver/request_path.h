// From the path of a request to the file the preview server sends. Nothing outside the served
// folder is reachable: a path is refused when it climbs (".." or "." segments, encoded or not),
// holds a backslash, an encoded "/" or a control byte (NUL among them), or when the file it
// names, after every symbolic link is followed, lies outside the folder.
#ifndef PLATFORM_WEBSERVER_REQUEST_PATH_H_
#define PLATFORM_WEBSERVER_REQUEST_PATH_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/webserver/unique_fd.h"

namespace lanzhou::webserver {

// HTTP status codes the resolution gives.
inline constexpr int kOk = 200;
inline constexpr int kMovedPermanently = 301;
inline constexpr int kFound = 302;
inline constexpr int kBadRequest = 400;
inline constexpr int kForbidden = 403;
inline constexpr int kNotFound = 404;

struct DecodedPath {
  int status = kOk;             // kOk, or kBadRequest / kForbidden when refused
  std::string relative;         // decoded segments joined by "/", no leading "/"
  std::string as_written;       // the same segments as the request writes them, not decoded
  bool trailing_slash = false;  // the request path ended in "/"
};

// Decodes the raw request path (as sent, percent-encoded, without the query), once: "%252e"
// gives "%2e", never ".". It must start with "/"; a "%" not followed by two hex digits is
// kBadRequest. Runs of "/" count as one. A path refused in its decoded form is refused
// whole, so the form as written is only ever a path whose decoded form is safe: it then
// holds no "." or ".." segment, backslash or control byte either.
DecodedPath DecodeRequestPath(std::string_view raw_path);

struct Located {
  int status = kNotFound;  // kOk, kMovedPermanently (a folder asked for without its "/"),
                           // kForbidden or kNotFound
  std::string path;        // kOk: the real native path of the file to send
  std::string name;        // kOk: the file's name as asked for (or the default document's)
  UniqueFd file;           // kOk: the file itself, open for reading; it is the one checked
  struct stat info {};     // kOk: what fstat says of `file`
};

// The default documents of a folder, in the order they are looked for.
inline constexpr std::string_view kDefaultDocuments[] = {"index.htm", "index.html"};

// Finds the file for `decoded` (status kOk) in the folder `root` (native path, need not be
// resolved): the decoded name first and, when nothing stands there, the name as the request
// writes it (the capture keeps names as their addresses write them: "my%20file.htm"). A folder is
// answered by its first default document; a folder without one is kForbidden, since folders are
// never listed. Only regular files are sent: a FIFO, socket or device is kForbidden. A missing
// served folder makes every path kNotFound.
Located LocateFile(const std::string& root, const DecodedPath& decoded);

// The same for a served folder whose real path (every symbolic link resolved) is `real_root`;
// a caller that serves many requests resolves its folder once.
Located LocateFileUnderRealRoot(const std::string& real_root, const DecodedPath& decoded);

// The real path of `path`, or empty when it does not exist or cannot be resolved.
std::string RealPath(const std::string& path);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_REQUEST_PATH_H_
