// The preview server's core: serves one folder over HTTP/1.1 on 127.0.0.1, with the port,
// path safety and content types of listening_port.h, request_path.h and content_type.h. GET
// and HEAD only; folders are never listed. Connections are served by a few event-driven
// threads (connection_loop.h), so idle clients keep no one waiting; a client that sends
// nothing is dropped after kRequestTimeoutMs.
#ifndef PLATFORM_WEBSERVER_PREVIEW_SERVER_H_
#define PLATFORM_WEBSERVER_PREVIEW_SERVER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/webserver/address_map.h"
#include "platform/webserver/answer.h"
#include "platform/webserver/connection_loop.h"
#include "platform/webserver/http_request.h"
#include "platform/webserver/open_file_cache.h"
#include "platform/webserver/request_path.h"

namespace lanzhou::webserver {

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
  // Starts listening on a port the system picks (an ephemeral one), for a private server that
  // must not take the port a user's preview would take. False as Start.
  bool StartOnEphemeralPort();
  // Stops listening and ends every connection. Safe to call twice.
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" once started.
  std::string Address() const;

 private:
  bool ListenOn(int port);
  // The served folder's real path, resolved once it exists and then kept; empty before.
  const std::string& RealRoot() const;
  // The answer to one request; called from the connection threads at once.
  Answer Respond(const HttpRequest& request) const;
  // Answers with a small file found under the request's own name, and keeps it open for the
  // next request of that name.
  Answer SendAndKeep(const HttpRequest& request, const std::string& key, Located& file,
                     bool head_only) const;

  std::string folder_;
  mutable std::mutex real_root_mutex_;
  mutable std::string real_root_;
  mutable std::atomic<bool> real_root_known_{false};  // real_root_ is set and stays so
  mutable AddressMapFile map_file_;
  mutable OpenFileCache open_files_;
  std::unique_ptr<ConnectionLoop> loop_;
  int port_ = 0;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_PREVIEW_SERVER_H_
