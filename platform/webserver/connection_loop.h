// The preview server's connections, served by a few threads that each wait on an epoll set of
// their own: an idle connection costs a socket, never a thread, so any number of idle clients
// leaves the others served at once. Any thread accepts from the one listening socket and
// hands the new connection to the threads in turn, so that a burst of clients is spread over
// them all; each thread then serves its connections alone. A connection that neither sends
// nor receives anything for the idle timeout, or that takes longer than that to send a
// request's head, is dropped.
#ifndef PLATFORM_WEBSERVER_CONNECTION_LOOP_H_
#define PLATFORM_WEBSERVER_CONNECTION_LOOP_H_

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/webserver/connection.h"

namespace lanzhou::webserver {

class ConnectionWorker;

class ConnectionLoop {
 public:
  // Serves the listening socket `listen_fd` (which it takes) with `threads` threads, each
  // request answered by `handler`. Threads start here; they inherit the caller's signal mask.
  ConnectionLoop(int listen_fd, RequestHandler handler, int threads, int idle_timeout_ms);
  ~ConnectionLoop();
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  // Stops accepting, ends every connection and waits for the threads. Safe to call twice.
  void Stop();

  // The number of threads that suits this machine: two per processor, at least four.
  static int DefaultThreads();

  // The worker that takes the next accepted connection.
  ConnectionWorker& NextWorker();

 private:
  int listen_fd_;
  int stop_fd_;  // an eventfd every thread watches; written once to stop them all
  RequestHandler handler_;
  std::vector<std::unique_ptr<ConnectionWorker>> workers_;
  std::atomic<unsigned> next_worker_{0};
  std::vector<std::thread> threads_;
};

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_CONNECTION_LOOP_H_
