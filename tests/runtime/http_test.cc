#include "runtime/http.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runtime/system_texts.h"
#include "tests/e2e/secure_test_server.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

using Clock = std::chrono::steady_clock;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A web server of the test's own on 127.0.0.1 and a free port, with a few fixed pages. It
// remembers the last request it saw.
class TestServer {
 public:
  TestServer() {
    const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "4", nullptr};
    context_ = mg_start(nullptr, nullptr, options);
    EXPECT_NE(context_, nullptr);
    mg_server_port ports[1] = {};
    EXPECT_EQ(mg_get_server_ports(context_, 1, ports), 1);
    port_ = ports[0].port;
    Handle("/ok", &TestServer::Ok);
    Handle("/missing", &TestServer::Missing);
    Handle("/moved", &TestServer::Moved);
    Handle("/echo", &TestServer::Echo);
    Handle("/big", &TestServer::Big);
    Handle("/stall", &TestServer::Stall);
    Handle("/silent", &TestServer::Silent);
  }
  ~TestServer() {
    stopping_ = true;
    mg_stop(context_);
  }

  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Headers and request line parts of the last request, by name ("uri", "version", ...).
  std::map<std::string, std::string> LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  static std::string BigBody() {
    std::string body;
    for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
    return body;
  }

 private:
  using Page = int (TestServer::*)(mg_connection*);
  void Handle(const char* path, Page page) {
    pages_[path] = page;
    mg_set_request_handler(context_, path, &TestServer::Dispatch, this);
  }
  static int Dispatch(mg_connection* conn, void* self) {
    auto* server = static_cast<TestServer*>(self);
    const mg_request_info* info = mg_get_request_info(conn);
    server->Remember(info);
    return (server->*server->pages_.at(info->local_uri))(conn);
  }
  void Remember(const mg_request_info* info) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = {{"method", info->request_method},
             {"uri", info->local_uri},
             {"query", info->query_string ? info->query_string : ""},
             {"version", info->http_version}};
    for (int i = 0; i < info->num_headers; ++i)
      last_[info->http_headers[i].name] = info->http_headers[i].value;
  }
  static int Send(mg_connection* conn, const char* status, const std::string& body) {
    mg_printf(conn, "HTTP/1.1 %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n", status,
              body.size());
    mg_write(conn, body.data(), body.size());
    return 1;
  }
  int Ok(mg_connection* conn) { return Send(conn, "200 OK", "hello 200"); }
  int Missing(mg_connection* conn) { return Send(conn, "404 Not Found", "not here page"); }
  int Moved(mg_connection* conn) {
    mg_printf(conn,
              "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    return 1;
  }
  int Echo(mg_connection* conn) { return Send(conn, "200 OK", "echo"); }
  int Big(mg_connection* conn) { return Send(conn, "200 OK", BigBody()); }
  // Promises 1000 bytes, sends a few, then goes quiet.
  int Stall(mg_connection* conn) {
    mg_printf(conn, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
    WaitQuietly();
    return 1;
  }
  // Accepts the request and never answers.
  int Silent(mg_connection*) {
    WaitQuietly();
    return 1;
  }
  void WaitQuietly() {
    for (int i = 0; i < 200 && !stopping_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  mg_context* context_ = nullptr;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::map<std::string, Page> pages_;
  std::mutex mutex_;
  std::map<std::string, std::string> last_;
};

// One server for the suite: stopping one takes a while.
class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new TestServer(); }
  static void TearDownTestSuite() { delete server; }

  static TestServer* server;
  TestServer& server_ = *server;
  HttpClient client_{HttpTimeouts{2000, 1000}};
};

TestServer* HttpTest::server = nullptr;

TEST_F(HttpTest, BodyIsReturnedWhateverTheStatus) {
  EXPECT_EQ(AsString(client_.Get(server_.Address("/ok"))), "hello 200");
  EXPECT_EQ(AsString(client_.Get(server_.Address("/missing"))), "not here page");
  EXPECT_EQ(AsString(client_.Get(server_.Address("/big"))), TestServer::BigBody());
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

TEST_F(HttpTest, StallingServerIsCutOffKeepingWhatArrived) {
  auto start = Clock::now();
  EXPECT_EQ(AsString(client_.Get(server_.Address("/stall"))), "partial");
  EXPECT_TRUE(client_.Get(server_.Address("/silent")).empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // The handle serves the next fetch as before.
  EXPECT_EQ(AsString(client_.Get(server_.Address("/ok"))), "hello 200");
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
