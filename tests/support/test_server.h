// The tests' own HTTP server (civetweb) on 127.0.0.1 and a free port: answers GET requests
// with what the test registers, counts and remembers the requests it receives, and lets a
// test wait for a request to arrive instead of polling for it.
#ifndef TESTS_SUPPORT_TEST_SERVER_H_
#define TESTS_SUPPORT_TEST_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

struct mg_context;
struct mg_connection;

namespace lanzhou::testing {

class TestServer {
 public:
  // Listens on a free port of 127.0.0.1.
  TestServer();
  // Ends every answer still being given (endless, stalling, silent) and stops.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Answers GET `target` (path and query, e.g. "/a/page.htm?x=1") with `status` and `body`;
  // a target nothing is registered for gets 404 "missing".
  void Serve(const std::string& target, const std::string& body, int status = 200);
  // The same with more header lines, each ending in "\r\n" ("Content-Type: text/html\r\n").
  void Serve(const std::string& target, const std::string& body, int status,
             const std::string& headers);
  // Answers GET `target` like Serve, but only to a request whose Cookie header holds
  // `cookie` ("name=value"); any other request gets 403 "log in first".
  void ServeWithCookie(const std::string& target, const std::string& cookie,
                       const std::string& body, const std::string& headers);
  // Answers GET `target` with 302 and a Location header.
  void Redirect(const std::string& target, const std::string& location);
  // Answers GET `target` with 200 and a body without end (no Content-Length), until the
  // client goes away or the server stops.
  void ServeEndless(const std::string& target);
  // Answers GET `target` with a head that promises 1000 bytes and the body `part`, then sends
  // nothing more until the server stops.
  void ServeStalling(const std::string& target, const std::string& part);
  // Answers GET `target` with 200 text/html: `start`, then a space every tenth of a second
  // without end, until the client goes away or the server stops (a page that never finishes
  // loading, yet shows what it has).
  void ServeTrickling(const std::string& target, const std::string& start);
  // Takes GET `target` and never answers until the server stops.
  void ServeSilent(const std::string& target);
  // Answers GET `target` with 200 and `body`, but only once Release() has been called (or the
  // server stops): until then the request waits, holding its client in the middle of a fetch.
  void ServeHeld(const std::string& target, const std::string& body);
  void Release();
  // Answers GET `target` with 200, a text/html head without Content-Length, and a body that
  // trickles: `piece_size` bytes every `interval`, `pieces` times (0: without end, until the
  // client goes away or the server stops).
  void ServeTrickle(const std::string& target, size_t piece_size,
                    std::chrono::milliseconds interval, size_t pieces = 0);

  int port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string host() const;
  // "http://127.0.0.1:PORT" + target.
  std::string Address(const std::string& target) const;

  // How many requests asked for `target`, and for anything at all.
  int Requests(const std::string& target);
  int TotalRequests();
  // Waits until `count` requests for `target` have arrived; false when `timeout` passes first.
  bool WaitForRequests(const std::string& target, int count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The last request: "method", "uri", "query", "version", every header by name, and the
  // "body" it sent (the first 64 KiB).
  std::map<std::string, std::string> LastRequest();
  // The same for the last request for `target`; empty when none came.
  std::map<std::string, std::string> LastRequest(const std::string& target);

 private:
  enum class Kind { kBody, kRedirect, kEndless, kStalling, kSilent, kHeld, kTrickle, kTrickling };
  struct Answer {
    Kind kind = Kind::kBody;
    int status = 404;
    std::string text = "missing";  // body, location, the stalling part or a trickled piece
    std::string headers;           // extra header lines
    std::chrono::milliseconds interval{0};
    size_t pieces = 0;
  };
  static int Handle(mg_connection* conn, void* self);
  Answer Record(mg_connection* conn, const std::string& target);
  void Register(const std::string& target, Answer answer);
  void SendEndless(mg_connection* conn);
  void SendTrickle(mg_connection* conn, const Answer& answer);
  void SendTrickling(mg_connection* conn, const std::string& start);
  void WaitUntilStopping();
  void WaitUntilReleased();

  mg_context* context_ = nullptr;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;  // a request arrived, a release, or the server stopping
  bool stopping_ = false;
  bool released_ = false;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::string> cookies_;  // the cookie a target's answer asks for
  std::map<std::string, int> requests_;
  int total_ = 0;
  std::map<std::string, std::string> last_;
  std::map<std::string, std::map<std::string, std::string>> last_by_target_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_TEST_SERVER_H_
