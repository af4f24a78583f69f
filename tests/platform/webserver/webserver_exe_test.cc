// webserver.exe as the user meets it: started with no arguments in a folder holding WWW.
// The suite runs in namespaces of its own (private_namespaces.h), so ports 80 and 8080 are
// free unless a test takes them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/private_namespaces.h"
#include "tests/support/raw_http.h"
#include "tests/support/sandbox.h"
#include "tests/support/server_process.h"

namespace lanzhou::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Byte strings given as file contents; the tests expect image/png and image/gif for them, the
// latter even in the extension-less file y. The s suffix keeps the embedded NUL bytes in the
// string.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0"s;
const std::string kGif = "GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff!"s;
const std::string kSecret = "the secret outside WWW";

// A run directory with a captured site in WWW and a secret beside it.
class WebserverExeTest : public ::testing::Test {
 protected:
  // list.asp begins with CRLF yet is expected as text/html, and data as text/plain, so types are
  // judged by content rather than by name.
  void SetUp() override {
    box_.Write("WWW/index.htm", "<html><body>home</body></html>");
    box_.Write("WWW/img/photo.png", kPng);
    box_.Write("WWW/news/list.asp", "\r\n<html><head><title>list</title></head></html>");
    box_.Write("WWW/news/y", kGif);
    box_.Write("WWW/news/data", "plain text");
    box_.Write("WWW/sub/index.html", "<p>sub</p>");
    fs::create_directories(box_.Native("WWW/empty"));
    box_.Write("secret.txt", kSecret);
    box_.Write("secret-folder/secret.txt", kSecret);
    // One absolute link to a file outside and one relative link to a folder outside.
    fs::create_symlink(box_.Native("secret.txt"), box_.Native("WWW/out"));
    fs::create_symlink("../secret-folder", box_.Native("WWW/out-folder"));
  }

  // Starts the server and gives its port (0 when it printed no address).
  int Start() {
    // The server runs in the sandbox's top folder, beside WWW, with no arguments.
    server_ = std::make_unique<ServerProcess>(WEBSERVER_EXE, box_.path());
    line_ = server_->FirstLine();
    // The first printed line is the address; PortOfAddress gives 0 when it is not one.
    return PortOfAddress(line_);
  }

  Sandbox box_;
  std::unique_ptr<ServerProcess> server_;
  std::string line_;
};

TEST_F(WebserverExeTest, PrintsItsAddressAndServesPagesAndImagesWithTheirTypes) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  // Port 80 is expected only as root inside the private namespaces, where nothing else can hold
  // it.
  if (InPrivateNamespaces() && geteuid() == 0) {
    EXPECT_EQ(port, 80);
  }
  // The last case shows the query is ignored when locating a file.
  const struct {
    const char* target;
    std::string body;
    const char* type;
  } cases[] = {
      {"/", "<html><body>home</body></html>", "text/html"},
      {"/index.htm", "<html><body>home</body></html>", "text/html"},
      {"/img/photo.png", kPng, "image/png"},
      {"/news/list.asp", "\r\n<html><head><title>list</title></head></html>", "text/html"},
      {"/news/y", kGif, "image/gif"},
      {"/news/data", "plain text", "text/plain"},
      {"/sub/", "<p>sub</p>", "text/html"},
      {"/index.htm?x=1", "<html><body>home</body></html>", "text/html"},
  };
  for (const auto& c : cases) {
    RawResponse response = RawRequest(port, c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    EXPECT_EQ(response.body, c.body) << c.target;
    EXPECT_EQ(response.Header("Content-Type"), c.type) << c.target;
  }
}

// Every form must get 403 or 404, and no body may carry the secret or the "root:" text of
// /etc/passwd.
TEST_F(WebserverExeTest, EveryWayOutIsRefused) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  const std::string forms[] = {
      "/../secret.txt",
      "/../../../../etc/passwd",
      "/img/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/.%2e/secret.txt",
      "/img/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/img%2f..%2f..%2fsecret.txt",
      "/..\\secret.txt",
      "/img\\..\\..\\secret.txt",
      "/..%5csecret.txt",
      "/%5c..%5csecret.txt",
      "/index.htm%00.png",
      "/%00../secret.txt",
      "//../secret.txt",
      "/./../secret.txt",
      "/out",
      "/out-folder/secret.txt",
      "/out-folder/",
      "/%252e%252e/secret.txt",
      "/%25%32%65%25%32%65/secret.txt",
      "/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/.%2E/secret.txt",
      "/%2e./secret.txt",
      "/img/..%5c..%5csecret.txt",
  };
  for (const std::string& form : forms) {
    RawResponse response = RawRequest(port, form);
    EXPECT_TRUE(response.status == 403 || response.status == 404)
        << form << " -> " << response.status;
    EXPECT_EQ(response.body.find(kSecret), std::string::npos) << form;
    EXPECT_EQ(response.body.find("root:"), std::string::npos) << form;
  }
}

TEST_F(WebserverExeTest, MalformedRequestsGetNothingFromOutside) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  // A NUL byte as such in the request line, or an absolute address: not requests for a file
  // of the site. The parser refuses them (400 or a closed connection) before any lookup.
  const std::string requests[] = {
      "/index.htm\0/../../secret.txt"s,
      "http://127.0.0.1/../secret.txt",
      "http://127.0.0.1:" + std::to_string(port) + "/../secret.txt",
  };
  // A connection closed without an answer counts as not 200.
  for (const std::string& request : requests) {
    RawResponse response = RawRequest(port, request);
    EXPECT_NE(response.status, 200) << request;
    EXPECT_EQ(response.body.find(kSecret), std::string::npos) << request;
  }
}

TEST_F(WebserverExeTest, FoldersAreNeverListed) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  for (const char* folder : {"/img/", "/empty/", "/news/"}) {
    RawResponse response = RawRequest(port, folder);
    EXPECT_EQ(response.status, 403) << folder;
    EXPECT_EQ(response.body.find("photo.png"), std::string::npos) << folder;
    EXPECT_EQ(response.body.find("list.asp"), std::string::npos) << folder;
  }
  // A folder named without its slash is moved to the same name with one.
  RawResponse redirect = RawRequest(port, "/sub");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.Header("Location"), "/sub/");
  // A host-like folder never becomes a redirect to another host.
  box_.Write("WWW/evil.example/index.htm", "x");
  // The folder is written after start, so folders are looked up per request. The doubled slash is
  // collapsed, so Location starts with a single slash.
  EXPECT_EQ(RawRequest(port, "//evil.example").Header("Location"), "/evil.example/");
}

// "http://site.cn" without its "/" becomes "/site.cn" when links are rewritten: the host
// named in the map beside WWW sends such a request home, unless a file or folder stands there.
TEST_F(WebserverExeTest, TheHostItselfLeadsHome) {
  // The map gives a host only, no addresses.
  box_.Write("WWW.map", "lanzhou address map 1\nhost\tsite.cn\n");
  box_.Write("WWW/other.cn/index.htm", "other");
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  // The query survives the redirect: "/site.cn?p=2" goes to "/?p=2". A real folder named like
  // another host is moved as any folder is. Only a whole first segment names the host, so
  // "/site.cnx" and "/a/site.cn" are not found.
  const struct {
    const char* target;
    int status;
    const char* location;
  } cases[] = {
      {"/site.cn", 302, "/"},  {"/www.site.cn", 302, "/"},     {"/WWW.Site.CN", 302, "/"},
      {"/site.cn/", 302, "/"}, {"/site.cn?p=2", 302, "/?p=2"}, {"/other.cn", 301, "/other.cn/"},
      {"/site.cnx", 404, ""},  {"/a/site.cn", 404, ""},
  };
  for (const auto& c : cases) {
    RawResponse response = RawRequest(port, c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(response.Header("Location"), c.location) << c.target;
  }
  // A page captured as "http://site.cn" itself is served.
  box_.Write("WWW/site.cn", "home as site.cn");
  // A file written after start under the host's name takes precedence over the redirect.
  EXPECT_EQ(RawRequest(port, "/site.cn").body, "home as site.cn");
}

// Each address of the map is answered with its own file first; what the map names outside
// WWW, or what is no plain path in it, is never sent, and the folder's own rules answer then.
TEST_F(WebserverExeTest, AddressesOfTheMapAreAnsweredWithTheirOwnFiles) {
  // WWW holds both index.html and index.htm. The map points "/" at index.html, while "/?p=3",
  // absent from the map, gets the folder's own choice, index.htm.
  box_.Write("WWW/index.html", "home");
  box_.Write("WWW/index.htm", "post 2");
  box_.Write("WWW/news/list@id=2.asp", "id 2");
  box_.Write("WWW/docs/my%20file.html", "spaced");
  box_.Write("WWW.map",
             "lanzhou address map 1\nhost\tsite.cn\n"
             "/\tindex.html\n/?p=2\tindex.htm\n"
             "/news/list.asp?id=1\tnews/list.asp\n/news/list.asp?id=2\tnews/list@id=2.asp\n"
             "/up\t../secret.txt\n/link\tout\n/folder\tsecret-folder/secret.txt\n"
             "/img/photo.png\tout\n/x?y\t/etc/passwd\n");
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  const struct {
    const char* target;
    int status;
    std::string body;
  } cases[] = {
      {"/", 200, "home"},
      {"/?p=2", 200, "post 2"},
      {"/?p=3", 200, "post 2"},  // not in the map: the folder's default document
      {"/news/list.asp?id=1", 200, "\r\n<html><head><title>list</title></head></html>"},
      {"/news/list.asp?id=2", 200, "id 2"},
      {"/news/list@id=2.asp", 200, "id 2"},
      {"/docs/my%20file.html", 200, "spaced"},
      {"/img/photo.png", 200, kPng},  // the map's link out is passed over
  };
  for (const auto& c : cases) {
    RawResponse response = RawRequest(port, c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(response.body, c.body) << c.target;
  }
  // The map gives these nothing they may send, and WWW holds nothing under these names either.
  for (const char* target : {"/up", "/link", "/folder", "/x?y"}) {
    RawResponse response = RawRequest(port, target);
    EXPECT_TRUE(response.status == 403 || response.status == 404) << target;
    EXPECT_EQ(response.body.find(kSecret), std::string::npos) << target;
    EXPECT_EQ(response.body.find("root:"), std::string::npos) << target;
  }
}

// HEAD reports the 30-byte length of index.htm with an empty body. The other methods get 405 and
// leave the file unchanged.
TEST_F(WebserverExeTest, AnswersHeadAndRefusesOtherMethods) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  RawResponse head = RawRequest(port, "/index.htm", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.Header("Content-Length"), "30");
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    RawResponse response = RawRequest(port, "/index.htm", method);
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(box_.Read("WWW/index.htm"), "<html><body>home</body></html>") << method;
  }
}

// A file larger than what goes out with the headers, so that its body is sent on its own.
std::string LargeBody() {
  // 300 KiB is 307200 bytes, matching the totals in the Content-Range checks. Each byte depends on
  // its offset, so a range taken from the wrong place shows.
  std::string body(300 * 1024, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 3);
  return body;
}

TEST_F(WebserverExeTest, LargeFilesPartsAndRevalidationAreAnswered) {
  const std::string large = LargeBody();
  box_.Write("WWW/big.bin", large);
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  RawResponse whole = RawRequest(port, "/big.bin");
  ASSERT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == large) << "a body of " << whole.body.size() << " bytes";
  EXPECT_EQ(whole.Header("Content-Length"), std::to_string(large.size()));
  // HTTP/1.0 requests, so each exchange ends with its answer.
  const std::string ask = "GET /big.bin HTTP/1.0\r\n";
  // "bytes=-5" is the last five bytes and "bytes=307190-" the last ten. Of two ranges only the
  // first is answered. A start past 307200 gives 416. A non-matching If-Range gives the whole file
  // with 200, a matching one the part with 206.
  const struct {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {"HEAD /big.bin HTTP/1.0\r\n\r\n", 200, ""},
      {ask + "Range: bytes=10-19\r\n\r\n", 206, large.substr(10, 10)},
      {ask + "If-None-Match: " + whole.Header("Etag") + "\r\n\r\n", 304, ""},
      {ask + "If-Modified-Since: " + whole.Header("Last-Modified") + "\r\n\r\n", 304, ""},
      {ask + "If-None-Match: \"other\"\r\n\r\n", 200, large},
      {ask + "Range: bytes=-5\r\n\r\n", 206, large.substr(large.size() - 5)},
      {ask + "Range: bytes=307190-\r\n\r\n", 206, large.substr(307190)},
      {ask + "Range: bytes=10-19,40-49\r\n\r\n", 206, large.substr(10, 10)},
      {ask + "Range: bytes=400000-\r\n\r\n", 416, ""},
      {ask + "Range: bytes=10-19\r\nIf-Range: \"other\"\r\n\r\n", 200, large},
      {ask + "Range: bytes=10-19\r\nIf-Range: " + whole.Header("Etag") + "\r\n\r\n", 206,
       large.substr(10, 10)},
      {"HEAD /big.bin HTTP/1.0\r\nRange: bytes=10-19\r\n\r\n", 206, ""},
  };
  for (const auto& c : cases) {
    RawResponse response = ParseResponse(RawExchange(port, c.request));
    EXPECT_EQ(response.status, c.status) << c.request;
    EXPECT_TRUE(response.body == c.body) << c.request << ": " << response.body.size() << " bytes";
  }
  const struct {
    std::string range;
    const char* content_range;
  } ranges[] = {
      {"bytes=-5", "bytes 307195-307199/307200"},
      {"bytes=307190-", "bytes 307190-307199/307200"},
      {"bytes=400000-", "bytes */307200"},
  };
  for (const auto& r : ranges) {
    RawResponse response = ParseResponse(RawExchange(port, ask + "Range: " + r.range + "\r\n\r\n"));
    EXPECT_EQ(response.Header("Content-Range"), r.content_range) << r.range;
  }
}

// Both requests go out in one send, so the first answer must keep the connection open for the
// second, which then closes it.
TEST_F(WebserverExeTest, KeepsAnHttp11ConnectionOpenUntilTheClientSaysClose) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  std::string answers =
      RawExchange(port,
                  "GET /index.htm HTTP/1.1\r\nHost: x\r\n\r\n"
                  "GET /news/data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                  10000);
  RawResponse first = ParseResponse(answers);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.Header("Connection"), "keep-alive");
  // The search starts at 1 to skip the first status line and find the second answer.
  size_t second = answers.find("HTTP/1.1", 1);
  ASSERT_NE(second, std::string::npos) << answers;
  // The first parsed body runs on into the second answer. It is cut where the second status line
  // starts, less the first headers' length and two more bytes.
  EXPECT_EQ(first.body.substr(0, second - first.headers.size() - 2),
            "<html><body>home</body></html>");
  RawResponse last = ParseResponse(answers.substr(second));
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(last.Header("Connection"), "close");
  EXPECT_EQ(last.body, "plain text");
}

// A listening socket of the test's own on 127.0.0.1:`port`, or -1.
int TakePort(int port) {
  // A loopback listener on the given port. When bind or listen fails, because the port is held or
  // needs privilege, it gives -1.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The printed line must be exactly the address. Inside the private namespaces the next free port
// is 8081.
TEST_F(WebserverExeTest, PortsEightyAndEightyEightyTakenGiveTheNextPort) {
  // Where the test may not bind them itself, someone else holds them: taken all the same.
  int taken80 = TakePort(80);
  int taken8080 = TakePort(8080);
  int port = Start();
  EXPECT_EQ(line_, "http://127.0.0.1:" + std::to_string(port) + "/");
  if (InPrivateNamespaces()) {
    EXPECT_EQ(port, 8081);
  } else {
    EXPECT_GT(port, 8080);
  }
  EXPECT_EQ(RawRequest(port, "/").status, 200);
  // Closes only the sockets this test actually opened.
  for (int fd : {taken80, taken8080})
    if (fd >= 0) close(fd);
}

TEST_F(WebserverExeTest, EightyEightyWhenOnlyEightyIsTaken) {
  // Outside the private namespaces, port 8080 may already be held by another process, so the
  // result is not certain.
  if (!InPrivateNamespaces()) GTEST_SKIP() << "port 8080 may be anyone's outside a private network";
  int taken80 = TakePort(80);
  ASSERT_GE(taken80, 0);
  EXPECT_EQ(Start(), 8080) << line_;
  close(taken80);
}

// The socket inodes a process holds open.
std::set<std::string> SocketInodes(int pid) {
  // Each /proc fd entry that links to "socket:[N]" yields N: for "socket:[12345]", substr(8, 5)
  // gives "12345". A read failure leaves the target empty, and that entry is skipped.
  std::set<std::string> inodes;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// Local addresses ("0100007F:0050") of the listening sockets in a /proc/net table.
std::vector<std::string> ListeningAddresses(int pid, const std::string& table,
                                            const std::set<std::string>& inodes) {
  // The first line of the table is its heading and is skipped. The tenth field is the inode, and
  // state "0A" marks a listening TCP socket.
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
  std::vector<std::string> addresses;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (state == "0A" && inodes.count(inode)) addresses.push_back(local);
  }
  return addresses;
}

TEST_F(WebserverExeTest, ListensOnOneHundredTwentySevenZeroZeroOneOnly) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  std::set<std::string> inodes = SocketInodes(server_->pid());
  char expected[32];
  // The port goes in four uppercase hex digits: 8081 gives "0100007F:1F91".
  std::snprintf(expected, sizeof expected, "0100007F:%04X", port);
  std::vector<std::string> v4 = ListeningAddresses(server_->pid(), "tcp", inodes);
  // Exactly one listening IPv4 socket, and none in the IPv6 or UDP tables.
  EXPECT_EQ(v4, std::vector<std::string>{expected});
  EXPECT_TRUE(ListeningAddresses(server_->pid(), "tcp6", inodes).empty());
  EXPECT_TRUE(ListeningAddresses(server_->pid(), "udp", inodes).empty());
}

TEST_F(WebserverExeTest, DropsAClientThatSendsNothing) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  int idle = ConnectLoopback(port);
  ASSERT_GE(idle, 0);
  // The idle client must be dropped within 60 s.
  EXPECT_TRUE(ClosedByPeer(idle, 60000));
  close(idle);
}

TEST_F(WebserverExeTest, DropsAClientThatNeverFinishesItsRequest) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  int slow = ConnectLoopback(port);
  ASSERT_GE(slow, 0);
  // A byte of a header every second: activity, but never a whole request.
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {
    // The loop stops once a send fails or the peer closes within a second. MSG_NOSIGNAL keeps a
    // send on a closed socket from raising SIGPIPE in the test.
    closed = send(slow, i == 0 ? "G" : "x", 1, MSG_NOSIGNAL) != 1 || ClosedByPeer(slow, 1000);
  }
  EXPECT_TRUE(closed);
  close(slow);
}

// CPU time (user and system, clock ticks) that process `pid` has used.
long CpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields are read from after the last ")" and its space, since the command name may itself hold
  // spaces or parentheses. Counting then starts at field 3, and fields 14 and 15 are user and
  // system time.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

TEST_F(WebserverExeTest, AClientThatStopsReadingCostsNoProcessorTime) {
  // 32 MiB, far more than socket buffers hold, so the answer must stall.
  box_.Write("WWW/huge.bin", std::string(32 << 20, 'h'));
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  int reader = ConnectLoopback(port);
  ASSERT_GE(reader, 0);
  const std::string request = "GET /huge.bin HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(send(reader, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  // Half closed and never read: the answer stalls once the socket buffers are full.
  shutdown(reader, SHUT_WR);
  long before = CpuTicks(server_->pid());
  // The span over which the server's processor time is measured, not a wait for a state.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Under a quarter second of processor time in one second of stall, and another client is still
  // answered meanwhile.
  EXPECT_LT(CpuTicks(server_->pid()) - before, sysconf(_SC_CLK_TCK) / 4);
  EXPECT_EQ(RawRequest(port, "/index.htm").status, 200);
  close(reader);
}

// Waits at most 30 s until process `pid` holds at least `count` sockets.
bool HoldsSockets(int pid, size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls, yielding between reads, until the count is reached or 30 s pass.
  while (SocketInodes(pid).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(WebserverExeTest, ManyIdleConnectionsDoNotKeepOthersWaiting) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  std::vector<int> idle;
  // 200 connections that never send a byte.
  for (int i = 0; i < 200; ++i) {
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  // Every idle client has been taken in by the server (its listening socket and 200 more).
  ASSERT_TRUE(HoldsSockets(server_->pid(), idle.size() + 1));
  auto asked = std::chrono::steady_clock::now();
  RawResponse response = RawRequest(port, "/index.htm", "GET", 10000);
  auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "<html><body>home</body></html>");
  // Well before the idle clients could have been dropped for sending nothing.
  EXPECT_LT(answered - asked, std::chrono::seconds(2));
  int dropped = 0;
  // A wait of 0 only looks for a close already made.
  for (int fd : idle) dropped += ClosedByPeer(fd, 0) ? 1 : 0;
  EXPECT_EQ(dropped, 0);
  for (int fd : idle) close(fd);
}

TEST_F(WebserverExeTest, SigtermAndSigintEndItCleanly) {
  for (int signal : {SIGTERM, SIGINT}) {
    int port = Start();
    ASSERT_NE(port, 0) << line_;
    EXPECT_EQ(server_->SignalAndWait(signal), 0) << signal;
    // Status 0: no answer, since nothing listens any more.
    EXPECT_EQ(RawRequest(port, "/").status, 0) << signal;
  }
}

TEST_F(WebserverExeTest, ServesAFolderMadeAfterItStarted) {
  // WWW is removed before start and made only after the first request.
  fs::remove_all(box_.Native("WWW"));
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  EXPECT_EQ(RawRequest(port, "/").status, 404);
  box_.Write("WWW/index.htm", "late");
  EXPECT_EQ(RawRequest(port, "/").body, "late");
}

TEST_F(WebserverExeTest, AFolderReplacedByALinkToElsewhereServesNothing) {
  int port = Start();
  ASSERT_NE(port, 0) << line_;
  ASSERT_EQ(RawRequest(port, "/index.htm").status, 200);
  fs::rename(box_.Native("WWW"), box_.Native("old-WWW"));
  // The secret folder holds secret.txt, so any answer taken from it would carry the secret.
  fs::create_directory_symlink(box_.Native("secret-folder"), box_.Native("WWW"));
  RawResponse response = RawRequest(port, "/secret.txt");
  EXPECT_TRUE(response.status == 403 || response.status == 404) << response.status;
  EXPECT_EQ(response.body.find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace lanzhou::testing
