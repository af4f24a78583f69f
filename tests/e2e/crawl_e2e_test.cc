// lanzhou-crawl as a user runs it, with no display of its own, against a site of the test's own
// on 127.0.0.1: scripted links, images and styles, lazy and srcset images, <details>, a
// pagination chain, a page reached only through a frame, a robots.txt that forbids a folder, a
// 429 with Retry-After, a page that never ends, a login-gated area with a logout link, and
// hosts out of scope (another port, another name of the same server). The copy must hold
// every page and resource in scope and nothing else, and the preview server must serve every
// page of it with no failed request. The refusals leave WWW as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/browser_sandbox.h"
#include "tests/support/crawl_site.h"
#include "tests/support/file_tree.h"
#include "tests/support/page_check.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/server_process.h"
#include "tests/support/test_site.h"

namespace lanzhou::testing {
namespace {

using std::chrono::seconds;

constexpr const char* kHtml = "Content-Type: text/html\r\n";
constexpr const char* kGif = "Content-Type: image/gif\r\n";
constexpr const char* kMember = "member=ann";

struct Ended {
  int status = -1;
  std::string err;  // standard error, where the progress and the summary go
};

// Runs lanzhou-crawl with `arguments` (quoted for the shell) and no display: it starts an X
// server of its own. Standard error is read through a pipe, as a log collector would.
Ended RunCrawl(const std::string& arguments) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" LANZHOU_CRAWL_PATH "' " +
                              arguments + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Ended ended;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ended.err.append(buffer, n);
  const int status = pclose(pipe);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The crawl's site on top of CrawlSite's pages: a home page that leads everywhere, the pages
// the scripted page links to, and the areas a crawl must respect.
class CrawlE2eSite {
 public:
  CrawlE2eSite() {
    TestServer& s = site.server();
    const std::string other_name = "http://localhost:" + std::to_string(s.port());
    site.Page("/",
              "<html><head><link rel=\"stylesheet\" href=\"/css/home.css\"></head><body>"
              "<a href=\"/scripted.htm\">scripted</a> <a href=\"/page1.htm\">pages</a> "
              "<a href=\"/endless.htm\">endless</a> <a href=\"/later.htm\">later</a> "
              "<a href=\"/private/secret.htm\">private</a> "
              "<a href=\"/login.htm\">log in</a> <a href=\"/logout.htm\">log out</a> "
              "<a href=\"" +
                  cdn.Address("/away.htm") +
                  "\">away</a> "
                  "<a href=\"" +
                  other_name +
                  "/by-another-name.htm\">elsewhere</a> "
                  "<img src=\"" +
                  cdn.Address("/cdn/pic.gif") + "\"></body></html>");
    s.Serve("/css/home.css", "body { background: url(/img/home-bg.gif) }", 200,
            "Content-Type: text/css\r\n");
    s.Serve("/img/home-bg.gif", TestSite::Gif("home-bg"), 200, kGif);
    cdn.Serve("/cdn/pic.gif", TestSite::Gif("cdn"), 200, kGif);
    cdn.Serve("/away.htm", "<html><body>away</body></html>", 200, kHtml);
    s.Serve("/robots.txt", "User-agent: *\nDisallow: /private/\n", 200,
            "Content-Type: text/plain\r\n");
    site.Page("/private/secret.htm", "<html><body>secret</body></html>");
    for (const char* path :
         {"/from-script.htm", "/from-area.htm", "/in-details.htm", "/only-in-frame.htm",
          "/appended.htm", "/before-the-end.htm", "/by-another-name.htm", "/logout.htm"}) {
      site.Page(path, std::string("<html><body>") + path + "</body></html>");
    }
    // A busy page: 429 with a short Retry-After until the first request has come.
    s.Serve("/later.htm", "<html><body>busy</body></html>", 429,
            std::string(kHtml) + "Retry-After: 1\r\n");
    s.Serve("/login.htm", "<html><body><a href=\"/members/index.htm\">members</a></body></html>",
            200, std::string(kHtml) + "Set-Cookie: " + kMember + "; Path=/\r\n");
    s.ServeWithCookie("/members/index.htm", kMember,
                      "<html><body><img src=\"/members/badge.gif\">"
                      "<a href=\"/members/news.htm\">news</a> "
                      "<a href=\"/members/sign-out.htm\">leave</a></body></html>",
                      kHtml);
    s.ServeWithCookie("/members/news.htm", kMember, "<html><body>member news</body></html>", kHtml);
    s.ServeWithCookie("/members/badge.gif", kMember, TestSite::Gif("badge"), kGif);
    s.ServeWithCookie("/members/sign-out.htm", kMember, "<html><body>bye</body></html>", kHtml);
  }

  // Turns the busy page into a page once it has been asked for (the crawl then waits the
  // second the answer named and asks again).
  void FreeTheBusyPageWhenAskedFor() {
    freer_ = std::thread([this] {
      if (site.server().WaitForRequests("/later.htm", 1, seconds(300))) {
        site.Page("/later.htm", "<html><body>later</body></html>");
      }
    });
  }
  ~CrawlE2eSite() {
    if (freer_.joinable()) freer_.join();
  }

  CrawlSite site;
  TestServer cdn;

 private:
  std::thread freer_;
};

// The pages of the copy (the site's paths) and the files the copy must hold besides them.
const std::vector<std::string> kCopiedPages = {"/",
                                               "/scripted.htm",
                                               "/frame.htm",
                                               "/page1.htm",
                                               "/page2.htm",
                                               "/page3.htm",
                                               "/from-script.htm",
                                               "/from-area.htm",
                                               "/in-details.htm",
                                               "/only-in-frame.htm",
                                               "/appended.htm",
                                               "/before-the-end.htm",
                                               "/later.htm",
                                               "/login.htm",
                                               "/members/index.htm",
                                               "/members/news.htm"};

std::set<std::string> ExpectedFiles(const CrawlE2eSite& e2e) {
  std::set<std::string> files;
  for (const std::string& page : kCopiedPages)
    files.insert(page == "/" ? "index.htm" : page.substr(1));
  for (const std::string& path : CrawlSite::ScriptedResources()) files.insert(path.substr(1));
  for (const char* path : {"css/home.css", "img/home-bg.gif", "members/badge.gif"}) {
    files.insert(path);
  }
  files.insert(e2e.cdn.host() + "/cdn/pic.gif");
  return files;
}

class CrawlE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { KeepBrowserInSandbox(env, box); }

  Sandbox box;
  ScopedEnv env;
};

TEST_F(CrawlE2eTest, ACrawlCopiesTheWholeSiteInScopeAndThePreviewServesEveryPage) {
  std::optional<CrawlE2eSite> e2e(std::in_place);
  e2e->FreeTheBusyPageWhenAskedFor();
  const std::string home = e2e->site.Address("/");
  const Ended ended = RunCrawl("--address " + home + " --out " + Quoted(box.Native("out")));
  ASSERT_EQ(ended.status, 0) << ended.err;

  // The copy: every page and resource in scope, nothing forbidden, out of scope or failed.
  std::set<std::string> copied;
  for (const auto& [file, content] : FilesBelow(box.Native("out/WWW"))) copied.insert(file);
  EXPECT_EQ(copied, ExpectedFiles(*e2e)) << ended.err;
  EXPECT_EQ(ReadFile(box.Native("out/WWW/members/news.htm")),
            "<html><body>member news</body></html>");
  EXPECT_EQ(ReadFile(box.Native("out/WWW/later.htm")), "<html><body>later</body></html>");
  TestServer& s = e2e->site.server();
  const struct {
    TestServer* server;
    const char* path;
    int requests;
  } asked[] = {
      {&s, "/robots.txt", 1},          {&s, "/private/secret.htm", 0},
      {&s, "/logout.htm", 0},          {&s, "/members/sign-out.htm", 0},
      {&s, "/by-another-name.htm", 0}, {&e2e->cdn, "/away.htm", 0},
      {&s, "/later.htm", 2},
  };
  for (const auto& a : asked) EXPECT_EQ(a.server->Requests(a.path), a.requests) << a.path;

  // On a pipe: one plain line per page, the page that never ends among them, then the summary.
  for (const std::string& page : kCopiedPages) {
    const std::regex line("page [0-9]+ loaded " + e2e->site.Address(page) + " \\(");
    EXPECT_TRUE(std::regex_search(ended.err, line)) << page << "\n" << ended.err;
  }
  EXPECT_TRUE(std::regex_search(
      ended.err, std::regex("page [0-9]+ timed out " + e2e->site.Address("/endless.htm"))))
      << ended.err;
  EXPECT_EQ(ended.err.find("\r"), std::string::npos) << "no terminal redraws on a pipe";
  const std::string pages = std::to_string(kCopiedPages.size() + 1);  // and the endless page
  EXPECT_TRUE(std::regex_search(
      ended.err, std::regex("\ncrawled " + pages +
                            " pages, [0-9]+ resources, [0-9]+ bytes, 0 failures in [0-9.]+ s\n")))
      << ended.err;

  // The copy from the preview server, with the sites gone.
  e2e.reset();
  ServerProcess preview(WEBSERVER_EXE, box.Native("out"));
  const int port = PortOfAddress(preview.FirstLine());
  ASSERT_NE(port, 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  for (const std::string& page : kCopiedPages) {
    const PageCheck check = CheckPage(origin + page);
    EXPECT_TRUE(check.completed) << page;
    EXPECT_TRUE(check.failures.empty()) << page << ": " << ::testing::PrintToString(check.failures);
    EXPECT_FALSE(check.loaded.empty()) << page;
  }
  // What scripts write into the scripted page's copy is there too (the view names the
  // addresses without the port when the preview server has 80).
  const PageCheck scripted = CheckPage(origin + "/scripted.htm");
  std::set<std::string> loaded;
  for (const std::string& uri : scripted.loaded) loaded.insert(uri.substr(uri.find('/', 7)));
  for (const char* path : {"/css/written.css", "/img/bg.gif", "/img/scripted.gif", "/frame.htm"}) {
    EXPECT_TRUE(loaded.count(path)) << path << " in " << ::testing::PrintToString(loaded);
  }
}

// A robots.txt that is not there (404) lets the crawl open everything, even when the error
// page reads like rules; --ignore-robots crawls a site whose robots.txt fails.
TEST_F(CrawlE2eTest, AMissingRobotsTxtAllowsEverythingAndIgnoreRobotsBypassesAFailingOne) {
  struct RobotsCase {
    int status;
    const char* flags;
  };
  for (const RobotsCase& c : {RobotsCase{404, ""}, RobotsCase{503, " --ignore-robots"}}) {
    SCOPED_TRACE(c.status);
    TestServer site;
    site.Serve("/robots.txt", "User-agent: *\nDisallow: /\n", c.status,
               "Content-Type: text/plain\r\n");
    site.Serve("/", "<html><body><a href=\"/inner/b.htm\">b</a></body></html>", 200, kHtml);
    site.Serve("/inner/b.htm", "<html><body>b</body></html>", 200, kHtml);
    const std::string out = "out" + std::to_string(c.status);
    const Ended ended =
        RunCrawl("--address " + site.Address("/") + " --out " + Quoted(box.Native(out)) + c.flags);
    EXPECT_EQ(ended.status, 0) << ended.err;
    std::set<std::string> copied;
    for (const auto& [name, bytes] : FilesBelow(box.Native(out + "/WWW"))) copied.insert(name);
    EXPECT_EQ(copied, (std::set<std::string>{"index.htm", "inner/b.htm"})) << ended.err;
    EXPECT_EQ(site.Requests("/inner/b.htm"), 1);
  }
}

// What the check of a crawl's copy finds missing is loaded again. A page's icon
// (<link rel=icon>) is the real case: the engine's views keep no icon database, so no view
// asks for it, yet a browser showing the copy does. The crawl's second pass loads it into
// the same copy. A page the crawl left by its own limit (--max-depth 0) is no business of the
// second pass: the report names it, and --seeds-from with that report adds it to the copy.
TEST_F(CrawlE2eTest, TheSecondPassAndTheReportsSeedsFillTheCopy) {
  TestServer s;
  s.Serve("/",
          "<html><head><link rel=\"icon\" href=\"/icon.gif\"></head><body>"
          "<a href=\"/b.htm\">b</a></body></html>",
          200, kHtml);
  s.Serve("/icon.gif", TestSite::Gif("icon"), 200, kGif);
  s.Serve("/b.htm", "<html><body><img src=\"/b.gif\">page b</body></html>", 200, kHtml);
  s.Serve("/b.gif", TestSite::Gif("b"), 200, kGif);
  const std::string out = Quoted(box.Native("out"));
  const Ended first = RunCrawl("--max-depth 0 --address " + s.Address("/") + " --out " + out);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("second pass: 1 of the 2 addresses the check found missing\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(ReadFile(box.Native("out/WWW/icon.gif")), TestSite::Gif("icon"));
  EXPECT_EQ(s.Requests("/icon.gif"), 1);
  EXPECT_EQ(s.Requests("/b.htm"), 0);
  // The report asks for the page the crawl left, and no more for the icon.
  const std::string report = ReadFile(box.Native("out/WWW-report.json"));
  const std::string recapture = report.substr(report.find("\"recapture\""));
  EXPECT_NE(recapture.find("\"" + s.Address("/b.htm") + "\""), std::string::npos) << report;
  EXPECT_EQ(recapture.find("icon.gif"), std::string::npos) << report;
  const std::string home = ReadFile(box.Native("out/WWW/index.htm"));

  const Ended seeded = RunCrawl("--seeds-from " + Quoted(box.Native("out/WWW-report.json")) +
                                " --address " + s.Address("/") + " --out " + out);
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  EXPECT_EQ(FilesBelow(box.Native("out/WWW")),
            (FileTree{{"index.htm", home},
                      {"icon.gif", TestSite::Gif("icon")},
                      {"b.htm", "<html><body><img src=\"/b.gif\">page b</body></html>"},
                      {"b.gif", TestSite::Gif("b")}}));
  EXPECT_EQ(s.Requests("/"), 1) << "the seeds alone are opened";
  const std::string after = ReadFile(box.Native("out/WWW-report.json"));
  EXPECT_EQ(after.find(s.Address("/")), std::string::npos) << "nothing is missing: " << after;
}

// A run that is refused leaves the output folder's WWW exactly as it was.
class CrawlRefusalTest : public CrawlE2eTest {
 protected:
  void SetUp() override {
    CrawlE2eTest::SetUp();
    box.Write("out/WWW/index.htm", "the copy before");
  }
  void ExpectWwwAsItWas() {
    EXPECT_EQ(FilesBelow(box.Native("out/WWW")), (FileTree{{"index.htm", "the copy before"}}));
  }
  Ended Crawl(const std::string& address) {
    return RunCrawl("--address " + address + " --out " + Quoted(box.Native("out")));
  }
};

TEST_F(CrawlRefusalTest, AnUnreachableSite) {
  std::string address;
  {
    TestServer gone;  // a port that was free a moment ago, and has nothing listening now
    address = gone.Address("/");
  }
  const Ended ended = Crawl(address);
  EXPECT_EQ(ended.status, 1) << ended.err;
  const std::string message = "lanzhou-crawl: the site cannot be reached: " + address + " (";
  EXPECT_NE(ended.err.find(message), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("); " + box.Native("out") + "/WWW is as it was\n"), std::string::npos)
      << ended.err;
  ExpectWwwAsItWas();
}

TEST_F(CrawlRefusalTest, ARobotsTxtThatForbidsEverything) {
  TestServer site;
  site.Serve("/robots.txt", "User-agent: *\nDisallow: /\n", 200, "Content-Type: text/plain\r\n");
  site.Serve("/", "<html><body>home</body></html>", 200, kHtml);
  const Ended ended = Crawl(site.Address("/"));
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_EQ(ended.err, "lanzhou-crawl: robots.txt of " + site.Address("") +
                           " forbids the crawl to open " + site.Address("/") +
                           " (--ignore-robots crawls it anyway); " + box.Native("out") +
                           "/WWW is as it was\n");
  EXPECT_EQ(site.Requests("/"), 0);
  ExpectWwwAsItWas();
}

// A robots.txt the server fails to give (5xx) leaves the owner's rules unknown: the site
// counts as forbidden as a whole, whatever the error page says.
TEST_F(CrawlRefusalTest, ARobotsTxtAnsweringAServerError) {
  TestServer site;
  site.Serve("/robots.txt", "User-agent: *\nAllow: /\n", 500, "Content-Type: text/plain\r\n");
  site.Serve("/", "<html><body>home</body></html>", 200, kHtml);
  const Ended ended = Crawl(site.Address("/"));
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_EQ(ended.err, "lanzhou-crawl: robots.txt of " + site.Address("") +
                           " cannot be read (HTTP 500), so the site counts as forbidding "
                           "everything (--ignore-robots crawls it anyway); " +
                           box.Native("out") + "/WWW is as it was\n");
  EXPECT_EQ(site.Requests("/robots.txt"), 1);
  EXPECT_EQ(site.Requests("/"), 0);
  ExpectWwwAsItWas();
}

TEST_F(CrawlRefusalTest, ASiteWhoseOnlyPageFails) {
  TestServer site;
  site.Serve("/", "<html><body>no such page</body></html>", 404, kHtml);
  const Ended ended = Crawl(site.Address("/"));
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_NE(ended.err.find("lanzhou-crawl: the site gave no page: " + site.Address("/") +
                           " (HTTP 404); " + box.Native("out") + "/WWW is as it was\n"),
            std::string::npos)
      << ended.err;
  ExpectWwwAsItWas();
}

}  // namespace
}  // namespace lanzhou::testing
