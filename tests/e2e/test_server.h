// A small HTTP server of the tests' own on 127.0.0.1 (civetweb), answering GET requests with
// bodies the test registers and counting the requests it receives.
#ifndef TESTS_E2E_TEST_SERVER_H_
#define TESTS_E2E_TEST_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct mg_context;
struct mg_connection;

namespace lanzhou::testing {

class TestServer {
 public:
  // Listens on a free port of 127.0.0.1.
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Answers GET `target` (path and query, e.g. "/a/page.htm?x=1") with 200 and `body`;
  // anything else gets 404 "missing".
  void Serve(const std::string& target, const std::string& body);
  // Answers GET `target` with 200 and a body without end (no Content-Length), until the
  // client goes away or the server stops.
  void ServeEndless(const std::string& target);
  // Answers GET `target` with 200 and `body`, but only once Release() has been called (or the
  // server stops): until then the request waits, holding its client in the middle of a fetch.
  void ServeHeld(const std::string& target, const std::string& body);
  void Release();
  int port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string host() const;
  // How many requests asked for `target`, and for anything at all.
  int Requests(const std::string& target);
  int TotalRequests();

 private:
  static int Handle(mg_connection* conn, void* self);
  void SendEndless(mg_connection* conn);

  mg_context* context_ = nullptr;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::set<std::string> endless_;
  std::set<std::string> held_;
  bool released_ = false;
  std::condition_variable release_;
  std::atomic<bool> stopping_{false};
  std::map<std::string, int> requests_;
  int total_ = 0;
};

}  // namespace lanzhou::testing

#endif  // TESTS_E2E_TEST_SERVER_H_
