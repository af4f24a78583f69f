// A web server of the tests' own on 127.0.0.1 that answers https and plain http on one port, as
// one host of a site served both ways: a connection that opens with a TLS handshake is served
// over TLS, any other as plain HTTP. Its certificate is issued by a certificate authority made
// for the server alone, which a test trusts by pointing the client at WriteAuthority's file.
// Connections are served one at a time, each closed after one answer.
#ifndef TESTS_E2E_SECURE_TEST_SERVER_H_
#define TESTS_E2E_SECURE_TEST_SERVER_H_

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace lanzhou::testing {

class SecureTestServer {
 public:
  // What the server's certificate says.
  enum class Certificate {
    kValid,      // for 127.0.0.1, valid now
    kOtherName,  // for another host name only
    kExpired,    // for 127.0.0.1, expired yesterday
  };

  // Listens on a free port of 127.0.0.1.
  explicit SecureTestServer(Certificate certificate = Certificate::kValid);
  ~SecureTestServer();
  SecureTestServer(const SecureTestServer&) = delete;
  SecureTestServer& operator=(const SecureTestServer&) = delete;

  // Answers GET `target` (path and query) with 200 and `body`.
  void Serve(const std::string& target, const std::string& body);
  // Answers GET `target` with 302 to `location`.
  void Redirect(const std::string& target, const std::string& location);
  // Anything else gets 404 "missing".

  // "127.0.0.1:PORT".
  std::string host() const;
  // Writes the PEM certificate of the authority that issued the server's certificate.
  void WriteAuthority(const std::string& path) const;
  // How many requests for `target` arrived over TLS (`secure`) or plain HTTP.
  int Requests(const std::string& target, bool secure);

 private:
  struct Tls;
  void AcceptLoop();
  void ServeConnection(int socket);
  std::string Answer(const std::string& request, bool secure);

  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;  // status and body or location
  std::map<std::pair<std::string, bool>, int> requests_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_E2E_SECURE_TEST_SERVER_H_
