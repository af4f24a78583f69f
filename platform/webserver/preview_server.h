// The preview server's core: serves one folder over HTTP on 127.0.0.1 (civetweb underneath),
// with the port, path safety and content types of listening_port.h, request_path.h and
// content_type.h. GET and HEAD only; folders are never listed. A client that sends nothing
// is dropped after kRequestTimeoutMs, and each connection has a worker of its own, so idle
// connections do not keep others waiting until there are more than kWorkerThreads of them.
#ifndef PLATFORM_WEBSERVER_PREVIEW_SERVER_H_
#define PLATFORM_WEBSERVER_PREVIEW_SERVER_H_

#include <mutex>
#include <string>

#include "platform/webserver/address_map.h"

struct mg_context;
struct mg_connection;

namespace lanzhou::webserver {

inline constexpr int kWorkerThreads = 160;
inline constexpr int kRequestTimeoutMs = 5000;

class PreviewServer {
 public:
  // `folder`: the native path of the folder to serve. It need not exist yet. The address map
  // (address_map.h) is the file `folder` + ".map" beside it, read again when it changes: an
  // address found there is answered with its file, any other by the folder's own rules. Its real
  // path is resolved once it exists and kept, so a folder that is deleted and made again at the
  // same place is served again, and one replaced by a link to elsewhere serves nothing.
  explicit PreviewServer(std::string folder);
  ~PreviewServer();
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Starts listening on the port ChooseListeningPort picks. False when no port could be
  // bound (or when started already).
  bool Start();
  // Stops listening and waits for the requests in progress. Safe to call twice.
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" once started.
  std::string Address() const;

 private:
  bool ListenOn(int port);
  // The served folder's real path, resolved once it exists and then kept; empty before.
  std::string RealRoot() const;
  static int HandleRequest(mg_connection* conn, void* self);

  std::string folder_;
  mutable std::mutex real_root_mutex_;
  mutable std::string real_root_;
  mutable AddressMapFile map_file_;
  mg_context* context_ = nullptr;
  int port_ = 0;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_PREVIEW_SERVER_H_
