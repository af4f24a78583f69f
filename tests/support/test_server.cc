/*
 * Runs a civetweb HTTP server on a loopback port the system picks, with one handler at "/" that
 * receives every request. Tests register an Answer per target (path plus query) that chooses how
 * the handler replies: a plain body, a redirect, a body behind a cookie, or answers that trickle,
 * stall, stay silent, never end or wait for Release. Record stores each request's details and
 * counts under mutex_ and wakes waiters through changed_; the same condition variable carries
 * Release and the stop signal, so every waiting handler returns once the destructor sets
 * stopping_.
 */
#include "tests/support/test_server.h"

#include <civetweb.h>

#include <stdexcept>

namespace lanzhou::testing {
namespace {

const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      // Any other status goes out with the reason phrase "Answer".
      return "Answer";
  }
}

}  // namespace

TestServer::TestServer() {
  mg_init_library(0);
  // Enough threads that answers left waiting (stalling, silent) do not starve the others.
  const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "16", nullptr};
  mg_callbacks callbacks{};
  // Port 0 in the options lets the system choose a free port, read back below, so two servers
  // never ask for the same one.
  context_ = mg_start(&callbacks, this, options);
  if (context_ == nullptr) throw std::runtime_error("test server did not start");
  mg_set_request_handler(context_, "/", &TestServer::Handle, this);
  mg_server_port ports[4];
  if (mg_get_server_ports(context_, 4, ports) < 1) throw std::runtime_error("no port");
  port_ = ports[0].port;
}

TestServer::~TestServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set and waiters woken before mg_stop, so handlers blocked in stalling, silent,
    // held or trickling answers return and their threads can end.
    stopping_ = true;
  }
  changed_.notify_all();
  mg_stop(context_);
}

std::string TestServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestServer::Address(const std::string& target) const {
  return "http://" + host() + target;
}

void TestServer::Register(const std::string& target, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[target] = std::move(answer);
  // Registering a target again drops any cookie it required; ServeWithCookie therefore stores its
  // cookie after calling Register.
  cookies_.erase(target);
}

void TestServer::Serve(const std::string& target, const std::string& body, int status) {
  Register(target, {Kind::kBody, status, body, ""});
}

void TestServer::Serve(const std::string& target, const std::string& body, int status,
                       const std::string& headers) {
  Register(target, {Kind::kBody, status, body, headers});
}

void TestServer::ServeWithCookie(const std::string& target, const std::string& cookie,
                                 const std::string& body, const std::string& headers) {
  Register(target, {Kind::kBody, 200, body, headers});
  std::lock_guard<std::mutex> lock(mutex_);
  cookies_[target] = cookie;
}

void TestServer::ServeTrickling(const std::string& target, const std::string& start) {
  Register(target, {Kind::kTrickling, 200, start, ""});
}

void TestServer::Redirect(const std::string& target, const std::string& location) {
  Register(target, {Kind::kRedirect, 302, location, ""});
}

void TestServer::ServeEndless(const std::string& target) {
  Register(target, {Kind::kEndless, 200, "", ""});
}

void TestServer::ServeStalling(const std::string& target, const std::string& part) {
  Register(target, {Kind::kStalling, 200, part, ""});
}

void TestServer::ServeSilent(const std::string& target) {
  Register(target, {Kind::kSilent, 0, "", ""});
}

void TestServer::ServeHeld(const std::string& target, const std::string& body) {
  Register(target, {Kind::kHeld, 200, body, ""});
}

void TestServer::ServeTrickle(const std::string& target, size_t piece_size,
                              std::chrono::milliseconds interval, size_t pieces) {
  // The piece is piece_size letters "t"; a pieces count of 0 sends pieces until writing fails or
  // the server stops.
  Register(target, {Kind::kTrickle, 200, std::string(piece_size, 't'), "", interval, pieces});
}

void TestServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // released_ is never reset: after Release, held requests arriving later are answered at once.
    released_ = true;
  }
  changed_.notify_all();
}

int TestServer::Requests(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] makes an entry of 0 for a target never requested.
  return requests_[target];
}

int TestServer::TotalRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

bool TestServer::WaitForRequests(const std::string& target, int count,
                                 std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is checked under the lock on every wake; false when the timeout passes first.
  return changed_.wait_for(lock, timeout, [&] { return requests_[target] >= count; });
}

std::map<std::string, std::string> TestServer::LastRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

std::map<std::string, std::string> TestServer::LastRequest(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = last_by_target_.find(target);
  return found == last_by_target_.end() ? std::map<std::string, std::string>{} : found->second;
}

void TestServer::WaitUntilStopping() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_; });
}

void TestServer::WaitUntilReleased() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return released_ || stopping_; });
}

void TestServer::SendEndless(mg_connection* conn) {
  mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
  const std::string piece(1 << 16, 'e');
  // 64 KiB pieces go out until a write fails, as when the client has gone, or the server stops.
  while (mg_write(conn, piece.data(), piece.size()) > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) break;
  }
}

void TestServer::SendTrickle(mg_connection* conn, const Answer& answer) {
  mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
  for (size_t sent = 0; answer.pieces == 0 || sent < answer.pieces; ++sent) {
    if (mg_write(conn, answer.text.data(), answer.text.size()) <= 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait ends early when the server stops, so a long interval never delays shutdown.
    if (changed_.wait_for(lock, answer.interval, [this] { return stopping_; })) return;
  }
}

void TestServer::SendTrickling(mg_connection* conn, const std::string& start) {
  mg_printf(conn,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Connection: close\r\n\r\n");
  if (mg_write(conn, start.data(), start.size()) <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
    // The lock is dropped around the write, so a client that reads slowly never blocks Record or
    // Register in other threads.
    lock.unlock();
    const bool sent = mg_write(conn, " ", 1) > 0;
    lock.lock();
    if (!sent) break;
  }
}

TestServer::Answer TestServer::Record(mg_connection* conn, const std::string& target) {
  const mg_request_info* info = mg_get_request_info(conn);
  // The body a request announces (a form's POST); never read without a length, which would
  // wait for the client to close.
  std::string body;
  char piece[4096];
  // The body is read only up to the announced length and at most 65536 bytes; a request without a
  // length leaves it empty.
  while (info->content_length > 0 && body.size() < static_cast<size_t>(info->content_length) &&
         body.size() < 65536) {
    const int n = mg_read(conn, piece, sizeof piece);
    if (n <= 0) break;
    body.append(piece, static_cast<size_t>(n));
  }
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
    ++requests_[target];
    last_ = {{"method", info->request_method},
             {"uri", info->local_uri ? info->local_uri : ""},
             {"query", info->query_string ? info->query_string : ""},
             {"version", info->http_version},
             {"body", body}};
    for (int i = 0; i < info->num_headers; ++i) {
      // Header names become keys of the same map as method, uri, query, version and body.
      last_[info->http_headers[i].name] = info->http_headers[i].value;
    }
    last_by_target_[target] = last_;
    auto it = answers_.find(target);
    if (it != answers_.end()) answer = it->second;
    auto wanted = cookies_.find(target);
    const char* sent = mg_get_header(conn, "Cookie");
    // A cookie target accepts a request whose Cookie header contains the registered text anywhere;
    // otherwise it answers 403 "log in first".
    if (wanted != cookies_.end() &&
        (sent == nullptr || std::string(sent).find(wanted->second) == std::string::npos)) {
      answer = {Kind::kBody, 403, "log in first", ""};
    }
  }
  changed_.notify_all();
  return answer;
}

int TestServer::Handle(mg_connection* conn, void* data) {
  auto* self = static_cast<TestServer*>(data);
  const mg_request_info* info = mg_get_request_info(conn);
  std::string target = info->local_uri ? info->local_uri : "";
  // The query is part of the target, so "/page?x=1" matches only an answer registered under that
  // exact text.
  if (info->query_string) target += std::string("?") + info->query_string;
  const Answer answer = self->Record(conn, target);
  switch (answer.kind) {
    // Each streaming kind returns here because it wrote its own head and body.
    case Kind::kEndless:
      self->SendEndless(conn);
      return 200;
    case Kind::kTrickle:
      self->SendTrickle(conn, answer);
      return 200;
    case Kind::kTrickling:
      self->SendTrickling(conn, answer.text);
      return 200;
    case Kind::kStalling:
      // Content-Length promises 1000 bytes but only the part is sent, and the handler holds the
      // connection until the server stops.
      mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n%s", answer.text.c_str());
      self->WaitUntilStopping();
      return 200;
    case Kind::kSilent:
      // Nothing at all is written; the client waits until the server stops.
      self->WaitUntilStopping();
      return 200;
    case Kind::kRedirect:
      mg_printf(conn,
                "HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n",
                answer.text.c_str());
      return 302;
    case Kind::kHeld:
      // After Release or stop, a held answer continues as a plain body.
      self->WaitUntilReleased();
      break;
    case Kind::kBody:
      break;
  }
  // headers go in just before the blank line, so each entry must end with "\r\n", as in "X-Test:
  // 1\r\n".
  mg_printf(conn, "HTTP/1.1 %d %s\r\nContent-Length: %zu\r\nConnection: close\r\n%s\r\n",
            answer.status, ReasonOf(answer.status), answer.text.size(), answer.headers.c_str());
  mg_write(conn, answer.text.data(), answer.text.size());
  return answer.status;
}

}  // namespace lanzhou::testing
