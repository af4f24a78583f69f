#include "runtime/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runtime/system_texts.h"
#include "tests/e2e/secure_test_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

using testing::TestServer;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string BigBody() {
  std::string body;
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
  return body;
}

// One server for the suite: stopping one takes a while.
class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new TestServer();
    server->Serve("/ok", "hello 200");
    server->Serve("/missing", "not here page", 404);
    server->Redirect("/moved", "/ok");
    server->Serve("/echo?id=1", "echo");
    server->Serve("/echo?a=b%20c", "echo");
    server->Serve("/big", BigBody());
    server->ServeStalling("/stall", "partial");
    server->ServeSilent("/silent");
  }
  static void TearDownTestSuite() { delete server; }

  static TestServer* server;
  TestServer& server_ = *server;
  HttpClient client_{HttpTimeouts{2000, 1000}};
};

TestServer* HttpTest::server = nullptr;

TEST_F(HttpTest, BodyIsReturnedWhateverTheStatus) {
  EXPECT_EQ(AsString(client_.Get(server_.Address("/ok"))), "hello 200");
  EXPECT_EQ(AsString(client_.Get(server_.Address("/missing"))), "not here page");
  EXPECT_EQ(AsString(client_.Get(server_.Address("/big"))), BigBody());
}

TEST_F(HttpTest, RedirectIsFollowed) {
  EXPECT_EQ(AsString(client_.Get(server_.Address("/moved"))), "hello 200");
  EXPECT_EQ(server_.LastRequest()["uri"], "/ok");
}

TEST_F(HttpTest, RequestIsTheFixedHttp10GetWithoutFragment) {
  EXPECT_EQ(AsString(client_.Get(server_.Address("/echo?id=1#part?x=2"))), "echo");
  std::map<std::string, std::string> request = server_.LastRequest();
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["uri"], "/echo");
  EXPECT_EQ(request["query"], "id=1");
  EXPECT_EQ(request["version"], "1.0");
  EXPECT_EQ(request["User-Agent"], texts::kHttpAgent);
  EXPECT_EQ(request["User-Agent"], "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(request["Accept"], "*/*");
  EXPECT_EQ(request["Pragma"], "no-cache");
  EXPECT_EQ(request["Cache-Control"], "no-cache");
  EXPECT_EQ(request.count("Referer"), 0u);

  // Spaces go encoded, also in the query, so that the request line stays whole.
  EXPECT_EQ(AsString(client_.Get(server_.Address("/echo?a=b c"))), "echo");
  EXPECT_EQ(server_.LastRequest()["query"], "a=b%20c");
}

TEST_F(HttpTest, ProxySettingsOfTheEnvironmentAreIgnored) {
  // A proxy that does not exist: a fetch through it would fail.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  HttpClient fresh(HttpTimeouts{2000, 1000});
  Bytes body = fresh.Get(server_.Address("/ok"));
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(AsString(body), "hello 200");
}

TEST_F(HttpTest, AddressesThatCannotBeFetchedGiveEmptyBytes) {
  // A port that nobody listens on: bind one, then free it.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  close(s);
  std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/ok";
  const std::string addresses[] = {closed,
                                   "",
                                   "#only-a-fragment",
                                   "127.0.0.1/ok",
                                   "http://",
                                   "file:///etc/hostname",
                                   "ftp://127.0.0.1/x"};
  for (const std::string& address : addresses) EXPECT_TRUE(client_.Get(address).empty()) << address;
}

// The server ends neither answer while the suite runs: a fetch that returns has been cut off
// by the client's own stall limit, not by the server.
TEST_F(HttpTest, StallingServerIsCutOffKeepingWhatArrived) {
  const int stalls = server_.Requests("/stall");
  EXPECT_EQ(AsString(client_.Get(server_.Address("/stall"))), "partial");
  EXPECT_TRUE(client_.Get(server_.Address("/silent")).empty());
  EXPECT_EQ(server_.Requests("/stall"), stalls + 1) << "one request, not a retry";
  // The handle serves the next fetch as before.
  EXPECT_EQ(AsString(client_.Get(server_.Address("/ok"))), "hello 200");
}

// Fetches through one client do not wait for each other's transfer: a page comes while
// another fetch of the same client still waits for a server that does not answer.
TEST_F(HttpTest, FetchesThroughOneClientDoNotWaitForEachOther) {
  HttpClient client(HttpTimeouts{5000, 5000});
  const int before = server_.Requests("/silent");
  std::atomic<bool> silent_done{false};
  std::thread silent([&] {
    client.Get(server_.Address("/silent"));
    silent_done = true;
  });
  ASSERT_TRUE(server_.WaitForRequests("/silent", before + 1));
  EXPECT_EQ(AsString(client.Get(server_.Address("/ok"))), "hello 200");
  EXPECT_FALSE(silent_done) << "the page waited for the other transfer to end";
  silent.join();
  // Both handles are usable afterwards.
  EXPECT_EQ(AsString(client.Get(server_.Address("/ok"))), "hello 200");
}

TEST_F(HttpTest, ProcessWideClientFetches) {
  EXPECT_EQ(AsString(HttpGetBytes(server_.Address("/ok"))), "hello 200");
  EXPECT_EQ(AsString(HttpGetBytes(server_.Address("/missing#x"))), "not here page");
}

// Sets an environment variable, or removes it when `value` is empty, for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using testing::SecureTestServer;

// Over https the client checks the server's certificate: it must name the host asked for, be
// valid now and come from a trusted authority (the system's, or SSL_CERT_FILE's when set).
TEST(HttpsTest, CertificateIsChecked) {
  const struct {
    SecureTestServer::Certificate certificate;
    bool trusted;
    std::string body;
  } cases[] = {
      {SecureTestServer::Certificate::kValid, true, "secure page"},
      {SecureTestServer::Certificate::kValid, false, ""},
      {SecureTestServer::Certificate::kOtherName, true, ""},
      {SecureTestServer::Certificate::kExpired, true, ""},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(number++);
    testing::Sandbox box;
    SecureTestServer server(c.certificate);
    server.Serve("/a/page.htm?x=1", "secure page");
    server.WriteAuthority(box.Native("authority.pem"));
    ScopedVariable trust("SSL_CERT_FILE", c.trusted ? box.Native("authority.pem") : "");
    HttpClient client(HttpTimeouts{5000, 5000});
    const std::string page = server.host() + "/a/page.htm?x=1";
    EXPECT_EQ(AsString(client.Get("https://" + page + "#part")), c.body);
    EXPECT_EQ(server.Requests("/a/page.htm?x=1", true), c.body.empty() ? 0 : 1);
    // The server itself answers: only the certificate stood in the way.
    EXPECT_EQ(AsString(client.Get("http://" + page)), "secure page");
    EXPECT_EQ(server.Requests("/a/page.htm?x=1", false), 1);
  }
}

TEST(HttpsTest, RedirectFromHttpToHttpsIsFollowed) {
  testing::Sandbox box;
  SecureTestServer server;
  server.Redirect("/", "https://" + server.host() + "/home.htm");
  server.Serve("/home.htm", "home over tls");
  server.WriteAuthority(box.Native("authority.pem"));
  ScopedVariable trust("SSL_CERT_FILE", box.Native("authority.pem"));
  HttpClient client(HttpTimeouts{5000, 5000});
  EXPECT_EQ(AsString(client.Get("http://" + server.host() + "/")), "home over tls");
  EXPECT_EQ(server.Requests("/", false), 1);
  EXPECT_EQ(server.Requests("/home.htm", true), 1);
  EXPECT_EQ(server.Requests("/home.htm", false), 0);
}

}  // namespace
}  // namespace lanzhou
