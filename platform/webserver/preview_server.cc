#include "platform/webserver/preview_server.h"

#include <civetweb.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/webserver/content_type.h"
#include "platform/webserver/file_response.h"
#include "platform/webserver/listening_port.h"
#include "platform/webserver/request_path.h"

namespace lanzhou::webserver {
namespace {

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

// Start-up attempts on a taken port are expected; nothing civetweb reports is shown.
int QuietLog(const mg_connection*, const char*) { return 1; }

// By the name's extension, else by the file's first bytes.
std::string ContentTypeOf(std::string_view name, int fd) {
  std::string_view type = ContentTypeByName(name);
  if (!type.empty()) return std::string(type);
  char head[kSniffLength];
  ssize_t length = pread(fd, head, sizeof head, 0);
  return std::string(SniffContentType(std::string_view(head, length > 0 ? size_t(length) : 0)));
}

int SendError(mg_connection* conn, int status) {
  mg_send_http_error(conn, status, "%s", ReasonText(status));
  return status;
}

// Opens the located file once and answers from that open file: its type, its size and the
// bytes sent all belong to the same file, even if its name changes meanwhile.
int SendFile(mg_connection* conn, const Located& file, bool head_only) {
  int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return SendError(conn, kNotFound);
  std::string type = ContentTypeOf(file.name, fd);
  bool sent = true;
  if (AsksForPartOrNewer(conn))
    mg_send_mime_file2(conn, file.path.c_str(), type.c_str(), nullptr);
  else
    sent = SendWholeFile(conn, fd, st, type, head_only);
  close(fd);
  return sent ? kOk : SendError(conn, kNotFound);
}

// "/a//b" -> "/a/b/": the folder's own address, never one that starts with "//" (which a
// browser would take for another host).
std::string FolderLocation(std::string_view raw_path, const char* query) {
  std::string location;
  for (char c : raw_path) {
    if (c == '/' && !location.empty() && location.back() == '/') continue;
    location += c;
  }
  location += '/';
  if (query != nullptr) location += std::string("?") + query;
  return location;
}

// The file the address map names for the request exactly as written (path and query); a
// status other than kOk when the map names none, or none that may be sent.
Located FromMap(const AddressMap& map, const std::string& real_root, const char* raw,
                const char* query) {
  std::string address = raw;
  if (query != nullptr) address += std::string("?") + query;
  auto found = map.files.find(address);
  if (found == map.files.end()) return Located{};
  DecodedPath named;
  named.relative = named.as_written = found->second;
  return LocateFileUnderRealRoot(real_root, named);
}

// "/" with the request's query: the home page, for "/host" and "/www.host".
int RedirectHome(mg_connection* conn, const char* query) {
  std::string location = "/";
  if (query != nullptr) location += std::string("?") + query;
  mg_send_http_redirect(conn, location.c_str(), kFound);
  return kFound;
}

int RefuseMethod(mg_connection* conn) {
  mg_response_header_start(conn, 405);
  mg_response_header_add(conn, "Allow", "GET, HEAD", -1);
  mg_response_header_add(conn, "Content-Length", "0", -1);
  mg_response_header_send(conn);
  return 405;
}

}  // namespace

PreviewServer::PreviewServer(std::string folder)
    : folder_(std::move(folder)), map_file_(folder_ + ".map") {
  mg_init_library(0);
}

PreviewServer::~PreviewServer() {
  Stop();
  mg_exit_library();
}

bool PreviewServer::Start() {
  if (context_ != nullptr) return false;
  port_ = ChooseListeningPort([this](int port) { return ListenOn(port); });
  return port_ != 0;
}

void PreviewServer::Stop() {
  if (context_ == nullptr) return;
  mg_stop(context_);
  context_ = nullptr;
}

std::string PreviewServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

bool PreviewServer::ListenOn(int port) {
  const std::string ports = "127.0.0.1:" + std::to_string(port);
  const std::string threads = std::to_string(kWorkerThreads);
  const std::string timeout = std::to_string(kRequestTimeoutMs);
  // No document_root: every request goes through HandleRequest, which alone decides what may
  // be sent. The address is decoded there, from the raw form, so that an encoded "/" or NUL
  // is still visible. No cross-origin header: other sites' pages may not read the copy.
  const char* options[] = {"listening_ports",
                           ports.c_str(),
                           "num_threads",
                           threads.c_str(),
                           "connection_queue",
                           threads.c_str(),
                           "request_timeout_ms",
                           timeout.c_str(),
                           "enable_keep_alive",
                           "yes",
                           "tcp_nodelay",
                           "1",
                           "decode_url",
                           "no",
                           "enable_directory_listing",
                           "no",
                           "static_file_max_age",
                           "0",
                           "access_control_allow_origin",
                           "",
                           nullptr};
  mg_callbacks callbacks{};
  callbacks.log_message = &QuietLog;
  context_ = mg_start(&callbacks, this, options);
  if (context_ == nullptr) return false;
  mg_set_request_handler(context_, "/", &PreviewServer::HandleRequest, this);
  return true;
}

std::string PreviewServer::RealRoot() const {
  std::lock_guard<std::mutex> lock(real_root_mutex_);
  if (real_root_.empty()) real_root_ = RealPath(folder_);
  return real_root_;
}

int PreviewServer::HandleRequest(mg_connection* conn, void* data) {
  const auto* self = static_cast<const PreviewServer*>(data);
  const mg_request_info* request = mg_get_request_info(conn);
  const char* method = request->request_method;
  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
    return RefuseMethod(conn);
  const char* raw = request->local_uri_raw;
  DecodedPath decoded = DecodeRequestPath(raw != nullptr ? raw : "");
  if (decoded.status != kOk) return SendError(conn, decoded.status);
  std::string real_root = self->RealRoot();
  if (real_root.empty()) return SendError(conn, kNotFound);
  std::shared_ptr<const AddressMap> map = self->map_file_.Current();
  // Each captured address with its own page ("/list.asp?id=2", "/" beside "/?p=2"), then
  // the folder's own rules.
  bool head_only = std::strcmp(method, "HEAD") == 0;
  Located mapped = FromMap(*map, real_root, raw, request->query_string);
  if (mapped.status == kOk) return SendFile(conn, mapped, head_only);
  Located file = LocateFileUnderRealRoot(real_root, decoded);
  // Link rewriting leaves "/host" of "http://host" written without its "/".
  if (file.status == kNotFound && NamesHost(decoded.relative, map->host))
    return RedirectHome(conn, request->query_string);
  if (file.status == kMovedPermanently) {
    std::string location = FolderLocation(raw, request->query_string);
    mg_send_http_redirect(conn, location.c_str(), kMovedPermanently);
    return kMovedPermanently;
  }
  if (file.status != kOk) return SendError(conn, file.status);
  return SendFile(conn, file, head_only);
}

}  // namespace lanzhou::webserver
