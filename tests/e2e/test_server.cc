/*
 * Wraps a civetweb server on a kernel-chosen loopback port whose single handler covers every path.
 * The handler answers from the registered bodies and counts each request per target and in total.
 * Requests for held targets block their worker thread on a condition variable until Release, and
 * endless targets stream data until the client leaves or stopping_ is set. Civetweb's request
 * threads and the test thread share every map and counter under one mutex.
 */
#include "tests/e2e/test_server.h"

#include <civetweb.h>

#include <stdexcept>

namespace lanzhou::testing {

TestServer::TestServer() {
  mg_init_library(0);
  // Port 0 takes a free port; four worker threads let other requests be answered while a held one
  // waits.
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "4", nullptr};
  mg_callbacks callbacks{};
  context_ = mg_start(&callbacks, this, options);
  if (context_ == nullptr) throw std::runtime_error("test server did not start");
  // Registering on "/" routes every URI to Handle.
  mg_set_request_handler(context_, "/", &TestServer::Handle, this);
  mg_server_port ports[4];
  if (mg_get_server_ports(context_, 4, ports) < 1) throw std::runtime_error("no port");
  port_ = ports[0].port;
}

// Release comes before mg_stop so held handlers wake and return, stopping_ ends endless streams,
// and mg_stop can then finish its worker threads.
TestServer::~TestServer() {
  stopping_ = true;
  Release();
  mg_stop(context_);
}

void TestServer::ServeHeld(const std::string& target, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[target] = body;
  held_.insert(target);
}

void TestServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  release_.notify_all();
}

std::string TestServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

void TestServer::Serve(const std::string& target, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodies_[target] = body;
}

void TestServer::ServeEndless(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  endless_.insert(target);
}

void TestServer::SendEndless(mg_connection* conn) {
  mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
  const std::string piece(1 << 16, 'e');
  while (!stopping_ && mg_write(conn, piece.data(), piece.size()) > 0) {
  }
}

int TestServer::Requests(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_[target];
}

int TestServer::TotalRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

int TestServer::Handle(mg_connection* conn, void* data) {
  auto* self = static_cast<TestServer*>(data);
  const mg_request_info* info = mg_get_request_info(conn);
  // The target is the local URI plus "?query" when present, the form Serve keys must take.
  std::string target = info->local_uri ? info->local_uri : "";
  if (info->query_string) target += std::string("?") + info->query_string;
  std::string body = "missing";
  int status = 404;
  bool endless = false;
  {
    std::unique_lock<std::mutex> lock(self->mutex_);
    ++self->total_;
    ++self->requests_[target];
    endless = self->endless_.count(target) != 0;
    // Waits with the mutex released. released_ is never reset, so once Release has been called
    // every later held request passes straight through.
    if (self->held_.count(target) != 0)
      self->release_.wait(lock, [self] { return self->released_; });
    auto it = self->bodies_.find(target);
    if (it != self->bodies_.end()) {
      body = it->second;
      status = 200;
    }
  }
  // Endless data is sent after the lock is dropped, so other requests proceed meanwhile.
  if (endless) {
    self->SendEndless(conn);
    return 200;
  }
  mg_printf(conn, "HTTP/1.1 %d %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n", status,
            status == 200 ? "OK" : "Not Found", body.size());
  mg_write(conn, body.data(), body.size());
  return status;
}

}  // namespace lanzhou::testing
