// The shapes real sites give their addresses, through lanzhou-harvest and then the preview
// server: escaped and spaced names, pages that differ only in their query, the home page beside
// "/?p=2", protocol-relative links and "http://host" without its "/". Every captured address
// is asked of webserver.exe as a browser writes it and must give its own page; the copy's
// rewritten links to the query variants must work on a plain static server too.
// The suite runs in namespaces of its own, so the servers' ports are its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/raw_http.h"
#include "tests/support/sandbox.h"
#include "tests/support/server_process.h"

namespace lanzhou::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kHost = "shapes.test";
const std::string kSite = "http://" + kHost;
const std::string kNews = "/%E6%96%B0%E9%97%BB/%E6%8A%A5%E9%81%93.html";  // /新闻/报道.html
const std::string kNewsPicture = "/%E6%96%B0%E9%97%BB/pic.png";
const std::string kSpaced = "/docs/my%20file.html";
const std::string kGbk = "/gb/%C4%E3%BA%C3.html";  // 你好 in GBK

std::string Png(char mark) { return "\x89PNG\r\n\x1a\n"s + mark; }

struct Shape {
  std::string address;  // path and query, as a browser sends it
  std::string body;     // as the site serves it
  std::string type;
  std::string file;  // where the copy keeps it, below WWW
  std::string copy;  // the file's content in the copy
};

// The site, in the order the user loaded it.
std::vector<Shape> Shapes() {
  return {
      {"/",
       "<a href=\"" + kSite + "\">self</a><a href=\"/?p=2\">p2</a><a href=\"" + kSite +
           "/list.asp?id=2\">2</a><img src=\"//" + kHost +
           "/img/proto.png\"><img src=\"//cdn.test/live.png\">",
       "text/html", "index.htm",
       "<a href=\"/" + kHost +
           "\">self</a><a href=\"/index@p=2.htm\">p2</a><a href=\"/list@id=2.asp\">2</a>"
           "<img src=\"/img/proto.png\"><img src=\"//cdn.test/live.png\">"},
      {"/list.asp?id=1", "<img src=\"/img/1.png\">list 1 <a href=\"list.asp?id=2\">next</a>",
       "text/html", "list.asp",
       "<img src=\"/img/1.png\">list 1 <a href=\"list@id=2.asp\">next</a>"},
      {"/img/1.png", Png('1'), "image/png", "img/1.png", Png('1')},
      {"/list.asp?id=2", "<img src=\"/img/2.png\">list 2 <a href=\"?id=1\">back</a>", "text/html",
       "list@id=2.asp", "<img src=\"/img/2.png\">list 2 <a href=\"?id=1\">back</a>"},
      {"/img/2.png", Png('2'), "image/png", "img/2.png", Png('2')},
      {"/?p=2", "post 2", "text/html", "index@p=2.htm", "post 2"},
      {"/img/proto.png", Png('p'), "image/png", "img/proto.png", Png('p')},
      {kNews, "news <img src=\"pic.png\">", "text/html", kNews.substr(1),
       "news <img src=\"pic.png\">"},
      {kNewsPicture, Png('n'), "image/png", kNewsPicture.substr(1), Png('n')},
      {kSpaced, "spaced", "text/html", kSpaced.substr(1), "spaced"},
      {kGbk, "\xc4\xe3\xba\xc3 gbk", "text/html", kGbk.substr(1), "\xc4\xe3\xba\xc3 gbk"},
  };
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class HarvestAddressesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheStatus status;
    std::unique_ptr<UrlCacheWriter> writer = UrlCacheWriter::Open(box_.Native("cache"), &status);
    ASSERT_TRUE(writer) << status.message;
    for (const Shape& shape : Shapes()) {
      CachedResponse response;
      response.headers = {{"Content-Type", shape.type}};
      response.body = shape.body;
      ASSERT_TRUE(writer->AddUrl(kSite + shape.address, response, nullptr).ok()) << shape.address;
    }
  }

  // Runs lanzhou-harvest over the cache into out/ with its default options (save all,
  // rewrite links, suffix htm); gives what it printed.
  std::string Harvest() {
    std::string command = Quoted(HARVEST_PATH) + " --cache " + Quoted(box_.Native("cache")) +
                          " --address " + kSite + "/ --out " + Quoted(box_.Native("out")) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    status_ = pclose(pipe);
    return out;
  }

  Sandbox box_;
  int status_ = -1;
};

TEST_F(HarvestAddressesTest, EveryAddressIsServedWithItsOwnPage) {
  std::string log = Harvest();
  ASSERT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << log;
  EXPECT_NE(log.find("查询不同，另存:" + kSite + "/list.asp?id=2，文件:list@id=2.asp\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("查询不同，另存:" + kSite + "/?p=2，文件:index@p=2.htm\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("有文件存在"), std::string::npos) << log;

  // The files where the mapping puts them, the first of each name with its own bytes.
  FileTree expected;
  for (const Shape& shape : Shapes()) expected[shape.file] = shape.copy;
  EXPECT_EQ(FilesBelow(box_.Native("out/WWW")), expected);
  ASSERT_TRUE(fs::is_regular_file(box_.Native("out/WWW.map")));

  ServerProcess server(WEBSERVER_EXE, box_.Native("out"));
  std::string line = server.FirstLine();
  int port = PortOfAddress(line);
  ASSERT_NE(port, 0) << line;
  for (const Shape& shape : Shapes()) {
    RawResponse response = RawRequest(port, shape.address);
    EXPECT_EQ(response.status, 200) << shape.address;
    EXPECT_EQ(response.body, shape.copy) << shape.address;
  }
  // What the rewriting left of "http://host": home.
  for (const std::string& host_link : {"/" + kHost, "/www." + kHost}) {
    RawResponse response = RawRequest(port, host_link);
    EXPECT_EQ(response.status, 302) << host_link;
    EXPECT_EQ(response.Header("Location"), "/") << host_link;
  }
  // The decoded form of an escaped name, as a client that decodes would send it, and the
  // way out that a second decoding would open.
  EXPECT_EQ(RawRequest(port, "/docs/my%2520file.html").body, "spaced");
  EXPECT_EQ(RawRequest(port, "/%252e%252e/out/WWW.map").status, 404);
  EXPECT_EQ(RawRequest(port, "/%2e%2e/WWW.map").status, 403);
}

// The rewritten links to the query variants name files, so a static server that knows
// nothing of queries (python's) serves each variant through them.
TEST_F(HarvestAddressesTest, APlainStaticServerFollowsTheRewrittenLinks) {
  std::string log = Harvest();
  ASSERT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << log;
  box_.Write("static.sh",
             "#!/bin/sh\nexec python3 -u -m http.server --bind 127.0.0.1 --directory out/WWW "
             "8000\n");
  fs::permissions(box_.Native("static.sh"), fs::perms::owner_all);
  ServerProcess server(box_.Native("static.sh"), box_.path());
  std::string line = server.FirstLine();
  ASSERT_NE(line.find("8000"), std::string::npos) << line;
  const std::string home = RawRequest(8000, "/").body;
  const struct {
    std::string link;
    std::string page;
  } cases[] = {
      {"/list@id=2.asp", "<img src=\"/img/2.png\">list 2"},
      {"/index@p=2.htm", "post 2"},
      {"/img/proto.png", Png('p')},
  };
  for (const auto& c : cases) {
    EXPECT_NE(home.find("\"" + c.link + "\""), std::string::npos) << c.link << " in " << home;
    RawResponse response = RawRequest(8000, c.link);
    EXPECT_EQ(response.status, 200) << c.link;
    EXPECT_EQ(response.body.substr(0, c.page.size()), c.page) << c.link;
  }
  const std::string first = RawRequest(8000, "/list.asp").body;
  EXPECT_NE(first.find("href=\"list@id=2.asp\""), std::string::npos) << first;
}

}  // namespace
}  // namespace lanzhou::testing
