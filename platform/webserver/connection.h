// One client connection of the preview server, driven by readiness events (connection_loop.h):
// it reads request heads, answers them in order through the handler, and sends each answer
// without ever blocking, so that one thread serves any number of connections. A connection
// that ends after an answer first closes its sending side and reads what the client still
// sends, so that a reset does not cut the answer short on its way.
#ifndef PLATFORM_WEBSERVER_CONNECTION_H_
#define PLATFORM_WEBSERVER_CONNECTION_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/webserver/answer.h"
#include "platform/webserver/http_request.h"

namespace lanzhou::webserver {

using RequestHandler = std::function<Answer(const HttpRequest&)>;

class Connection {
 public:
  // Takes the connected non-blocking socket `fd`; `handler` must outlive the connection.
  Connection(int fd, const RequestHandler& handler, int64_t now_ms);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Acts on the epoll `events` reported for the socket. Gives the events to wait for next
  // (EPOLLIN or EPOLLOUT), or 0 when the connection is over and may be destroyed.
  uint32_t OnReady(uint32_t events, int64_t now_ms);

  int fd() const { return fd_; }
  // Whether the connection has waited too long: nothing sent or received for `timeout_ms`,
  // or a request head begun that long ago and still not complete (a client that sends a
  // byte now and then holds no connection for ever).
  bool Expired(int64_t now_ms, int timeout_ms) const;
  // The events the connection waits for now.
  uint32_t waiting_for() const { return waiting_for_; }
  void set_waiting_for(uint32_t events) { waiting_for_ = events; }

 private:
  enum class Step { kGoOn, kBlocked, kDone };
  // Reads what the socket holds; false when the connection failed.
  bool Read();
  // Answers the complete requests read so far, one after the other.
  Step AnswerRequests();
  // Sends what remains of the current answer.
  Step Flush();
  // After a closing answer: reads and drops what the client still sends, until it closes.
  Step Drain();
  uint32_t Next(Step step);

  int fd_;
  const RequestHandler& handler_;
  int64_t last_active_ms_;
  int64_t head_started_ms_ = -1;  // when the incomplete head in in_ began; -1 when none
  uint32_t waiting_for_;
  std::string in_;
  bool peer_closed_ = false;
  bool closing_ = false;  // the sending side is shut; only draining remains
  std::optional<Answer> answer_;
  size_t sent_ = 0;
  off_t file_sent_ = 0;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_CONNECTION_H_
