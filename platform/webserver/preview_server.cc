#include "platform/webserver/preview_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <string_view>

#include "platform/webserver/content_type.h"
#include "platform/webserver/file_response.h"
#include "platform/webserver/listening_port.h"
#include "platform/webserver/request_path.h"

namespace lanzhou::webserver {
namespace {

constexpr int kListenBacklog = 1024;
// The address map is looked at again at most this long after the last look.
constexpr int kMapMaxAgeMs = 1;

const char* ReasonText(int status) {
  switch (status) {
    case kBadRequest:
      return "The address is not a valid path.";
    case kForbidden:
      return "This address is outside the served folder or may not be read.";
    default:
      return "There is no such file in the served folder.";
  }
}

// Whether the connection may serve another request after this one: a body the server does
// not read ends it.
bool KeepsAlive(const HttpRequest& request) { return request.keep_alive && !request.has_body; }

// By the name's extension, else by the file's first bytes.
std::string ContentTypeOf(std::string_view name, int fd) {
  std::string_view type = ContentTypeByName(name);
  if (!type.empty()) return std::string(type);
  char head[kSniffLength];
  ssize_t length = pread(fd, head, sizeof head, 0);
  return std::string(SniffContentType(std::string_view(head, length > 0 ? size_t(length) : 0)));
}

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Answer Error(const HttpRequest& request, int status, bool head_only) {
  return ErrorAnswer(status, ReasonText(status), request.minor_version, head_only,
                     std::time(nullptr));
}

// Answers from the located file as it was opened and checked: its type, its size and the
// bytes sent all belong to that one file, even if its name changes meanwhile.
Answer SendFile(const HttpRequest& request, Located& file, bool head_only) {
  std::string type = ContentTypeOf(file.name, file.file.get());
  std::optional<Answer> answer =
      FileAnswer(request, file.file.Release(), file.info, type, head_only, std::time(nullptr));
  return answer ? std::move(*answer) : Error(request, kNotFound, head_only);
}

// The open-file cache's key for a request: its decoded path, and whether it names a folder.
std::string KeptKey(const DecodedPath& decoded) {
  return decoded.trailing_slash ? decoded.relative + "/" : decoded.relative;
}

// Whether the file was found under the request's own decoded name, with no link on the way:
// that name then leads to it for as long as the file stays where it is, and it may be kept
// open under the request. A folder's document counts only when it is the first default one,
// since a first one made later would take over from any other.
bool ReachedByItsName(const Located& file, const std::string& real_root,
                      const DecodedPath& decoded) {
  std::string expected = decoded.relative.empty() ? real_root : real_root + "/" + decoded.relative;
  if (decoded.trailing_slash || decoded.relative.empty()) {
    if (file.name != kDefaultDocuments[0]) return false;
    expected += "/" + file.name;
  }
  return file.path == expected;
}

// The answer from a file kept open; nothing when it could not be read whole.
std::optional<Answer> KeptFileAnswer(const HttpRequest& request, const OpenFile& kept,
                                     const struct stat& info, bool head_only) {
  const int fd = kept.file.get();
  std::string type = kept.type.empty() ? ContentTypeOf(kept.name, fd) : kept.type;
  return SmallFileAnswer(request, fd, info, type, head_only, std::time(nullptr));
}

std::string WithQuery(std::string text, const std::optional<std::string>& query) {
  if (query) text += "?" + *query;
  return text;
}

// "/a//b" -> "/a/b/": the folder's own address, never one that starts with "//" (which a
// browser would take for another host).
std::string FolderLocation(std::string_view raw_path, const std::optional<std::string>& query) {
  std::string location;
  for (char c : raw_path) {
    if (c == '/' && !location.empty() && location.back() == '/') continue;
    location += c;
  }
  location += '/';
  return WithQuery(std::move(location), query);
}

// The file the address map names for the request exactly as written (path and query); a
// status other than kOk when the map names none, or none that may be sent.
Located FromMap(const AddressMap& map, const std::string& real_root, const HttpRequest& request) {
  auto found = map.files.find(WithQuery(request.path, request.query));
  if (found == map.files.end()) return Located{};
  DecodedPath named;
  named.relative = named.as_written = found->second;
  return LocateFileUnderRealRoot(real_root, named);
}

}  // namespace

PreviewServer::PreviewServer(std::string folder)
    : folder_(std::move(folder)), map_file_(folder_ + ".map") {}

PreviewServer::~PreviewServer() { Stop(); }

bool PreviewServer::Start() {
  if (loop_ != nullptr) return false;
  port_ = ChooseListeningPort([this](int port) { return ListenOn(port); });
  return port_ != 0;
}

bool PreviewServer::StartOnEphemeralPort() {
  if (loop_ != nullptr) return false;
  const int fd = ListenOnLoopback(0, kListenBacklog);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (fd < 0) return false;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    close(fd);
    return false;
  }
  port_ = ntohs(bound.sin_port);
  loop_ = std::make_unique<ConnectionLoop>(
      fd, [this](const HttpRequest& request) { return Respond(request); },
      ConnectionLoop::DefaultThreads(), kRequestTimeoutMs);
  return true;
}

void PreviewServer::Stop() {
  if (loop_ == nullptr) return;
  loop_->Stop();
  loop_.reset();
}

std::string PreviewServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

bool PreviewServer::ListenOn(int port) {
  int fd = ListenOnLoopback(port, kListenBacklog);
  if (fd < 0) return false;
  loop_ = std::make_unique<ConnectionLoop>(
      fd, [this](const HttpRequest& request) { return Respond(request); },
      ConnectionLoop::DefaultThreads(), kRequestTimeoutMs);
  return true;
}

const std::string& PreviewServer::RealRoot() const {
  // Once known it never changes, and is read without the lock.
  if (real_root_known_.load(std::memory_order_acquire)) return real_root_;
  std::lock_guard<std::mutex> lock(real_root_mutex_);
  if (real_root_.empty()) real_root_ = RealPath(folder_);
  static const std::string kNone;
  if (real_root_.empty()) return kNone;
  real_root_known_.store(true, std::memory_order_release);
  return real_root_;
}

Answer PreviewServer::Respond(const HttpRequest& request) const {
  const bool head_only = request.method == "HEAD";
  if (request.method != "GET" && !head_only)
    return MethodNotAllowedAnswer(request.minor_version, KeepsAlive(request), std::time(nullptr));
  // The address is decoded here, from the raw form, so that an encoded "/" or NUL is still
  // visible. No cross-origin header: other sites' pages may not read the copy.
  DecodedPath decoded = DecodeRequestPath(request.path);
  if (decoded.status != kOk) return Error(request, decoded.status, head_only);
  const std::string& real_root = RealRoot();
  if (real_root.empty()) return Error(request, kNotFound, head_only);
  std::shared_ptr<const AddressMap> map = map_file_.Recent(kMapMaxAgeMs);
  // Each captured address with its own page ("/list.asp?id=2", "/" beside "/?p=2"), then
  // the folder's own rules.
  Located mapped = FromMap(*map, real_root, request);
  if (mapped.status == kOk) return SendFile(request, mapped, head_only);
  const std::string key = KeptKey(decoded);
  if (std::optional<OpenFileCache::Hit> hit = open_files_.Find(key, NowMs())) {
    if (std::optional<Answer> answer = KeptFileAnswer(request, *hit->file, hit->info, head_only))
      return std::move(*answer);
  }
  Located file = LocateFileUnderRealRoot(real_root, decoded);
  // Link rewriting leaves "/host" of "http://host" written without its "/": sent home.
  if (file.status == kNotFound && NamesHost(decoded.relative, map->host))
    return RedirectAnswer(kFound, WithQuery("/", request.query), KeepsAlive(request));
  if (file.status == kMovedPermanently)
    return RedirectAnswer(kMovedPermanently, FolderLocation(request.path, request.query),
                          KeepsAlive(request));
  if (file.status != kOk) return Error(request, file.status, head_only);
  if (file.info.st_size <= off_t(kInlineBodyLimit) && ReachedByItsName(file, real_root, decoded))
    return SendAndKeep(request, key, file, head_only);
  return SendFile(request, file, head_only);
}

Answer PreviewServer::SendAndKeep(const HttpRequest& request, const std::string& key, Located& file,
                                  bool head_only) const {
  auto kept = std::make_shared<OpenFile>();
  kept->file = std::move(file.file);
  kept->path = std::move(file.path);
  kept->name = std::move(file.name);
  kept->type = std::string(ContentTypeByName(kept->name));
  kept->info = file.info;
  std::optional<Answer> answer = KeptFileAnswer(request, *kept, kept->info, head_only);
  if (!answer) return Error(request, kNotFound, head_only);
  open_files_.Store(key, std::move(kept), NowMs());
  return std::move(*answer);
}

}  // namespace lanzhou::webserver
