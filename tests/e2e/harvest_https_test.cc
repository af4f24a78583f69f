// A site browsed over https, harvested through lanzhou-harvest: its pages land where their
// rewritten links point, in the very tree that the same site browsed over http gives; records
// fetched anew over https go through a checked certificate.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/e2e/secure_test_server.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::Sandbox;
using testing::SecureTestServer;
using Tree = testing::FileTree;

// Runs a command line through the shell (the paths are the test's own) and gives its
// standard output and standard error; `status` gets the exit code.
std::string Output(const std::string& command, int& status) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
  int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The links of the site's text files that name no file of `tree`: a root-relative link names
// the file at its path without the query ("index.htm" for a final "/"); an absolute link
// names none.
std::set<std::string> LinksThatPointNowhere(const Tree& tree) {
  static const std::regex link(R"((?:href|src)="([^"]*)\"|url\(([^)]*)\))");
  std::set<std::string> broken;
  for (const auto& [path, content] : tree) {
    if (path.ends_with(".gif")) continue;
    for (std::sregex_iterator it(content.begin(), content.end(), link), end; it != end; ++it) {
      std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      std::string file = target.substr(0, target.find('?'));
      if (file.ends_with("/")) file += "index.htm";
      if (!file.starts_with("/") || tree.count(file.substr(1)) == 0) broken.insert(target);
    }
  }
  return broken;
}

// One cached resource of the site. In its body "{S}" stands for the scheme and host of the
// site and "{C}" for those of another host, written with the scheme the resource came over.
struct Resource {
  const char* path;
  const char* body;
  const char* type;
  bool over_http;  // cached under http even when the site was browsed over https
};

class HarvestHttpsTest : public ::testing::Test {
 protected:
  HarvestHttpsTest() : host(server.host()), authority(sandbox.Native("authority.pem")) {
    server.WriteAuthority(authority);
    server.Serve("/old.htm", "fetched anew");
    server.Serve("/moved.htm", "moved here");
  }

  // Writes the site into a cache folder of its own, as browsing it over https (`secure`) or
  // over http only leaves it, and gives that folder.
  fs::path WriteCache(const std::string& name, bool secure) {
    const Resource resources[] = {
        {"/",
         R"(<a href="{S}/a/page.htm">page</a><a href="{S}/b/">b</a><script src="{C}/lib/x.js"></script>)",
         "text/html", false},
        {"/a/page.htm",
         R"(<img src="{S}/img/logo.gif"><a href="{S}/list.asp?id=1">list</a><link href="{S}/css/site.css">)",
         "text/html", false},
        {"/b/",
         R"(<a href="{S}/a/page.htm">a</a><a href="{S}/old.htm">old</a><a href="{S}/moved.htm">moved</a>)",
         "text/html", false},
        {"/css/site.css", "body{background:url({S}/img/logo.gif)}", "text/css", true},
        {"/list.asp?id=1", R"(<a href="{S}/a/page.htm">back</a>)", "text/html", true},
    };
    const fs::path cache = sandbox.Native(name);
    CacheStatus status;
    std::unique_ptr<UrlCacheWriter> writer = UrlCacheWriter::Open(cache, &status);
    EXPECT_TRUE(writer) << status.message;
    auto scheme = [&](bool over_http) -> std::string {
      return secure && !over_http ? "https://" : "http://";
    };
    auto add = [&](const std::string& address, const std::string& body, const std::string& type) {
      CachedResponse response;
      response.headers = {{"Content-Type", type}};
      response.body = body;
      StoredEntry stored;
      EXPECT_TRUE(writer->AddUrl(address, response, &stored).ok()) << address;
    };
    for (const Resource& r : resources) {
      const std::string site = scheme(r.over_http) + host;
      std::string body = Replaced(Replaced(r.body, "{S}", site), "{C}", scheme(r.over_http) + kCdn);
      add(site + r.path, body, r.type);
    }
    add(scheme(true) + host + "/img/logo.gif", logo, "image/gif");
    add(scheme(false) + kCdn + "/lib/x.js", "var u=1;", "text/javascript");
    // An old http address and a moved page of the site, both fetched anew.
    EXPECT_TRUE(
        writer->AddRedirect("http://" + host + "/old.htm", scheme(false) + host + "/b/").ok());
    EXPECT_TRUE(writer->AddRedirect(scheme(false) + host + "/moved.htm").ok());
    return cache;
  }

  // Runs lanzhou-harvest on `cache` for the site's address under `scheme`, into `out`.
  std::string Harvest(const fs::path& cache, const std::string& scheme, const std::string& out,
                      const std::string& options, int& status, const std::string& env) {
    return Output(env + " " + Quoted(HARVEST_PATH) + " --cache " + Quoted(cache.string()) +
                      " --address " + scheme + host + "/ --out " + Quoted(sandbox.Native(out)) +
                      " " + options,
                  status);
  }

  std::string Trusting() const { return "SSL_CERT_FILE=" + Quoted(authority); }

  Tree SiteFiles() const {
    return {
        {"index.htm",
         R"(<a href="/a/page.htm">page</a><a href="/b/">b</a><script src="/cdn.example/lib/x.js"></script>)"},
        {"a/page.htm",
         R"(<img src="/img/logo.gif"><a href="/list.asp?id=1">list</a><link href="/css/site.css">)"},
        {"b/index.htm",
         R"(<a href="/a/page.htm">a</a><a href="/old.htm">old</a><a href="/moved.htm">moved</a>)"},
        {"css/site.css", "body{background:url(/img/logo.gif)}"},
        {"list.asp", R"(<a href="/a/page.htm">back</a>)"},
        {"img/logo.gif", logo},
        {"old.htm", "fetched anew"},
        {"moved.htm", "moved here"},
    };
  }

  static constexpr const char* kCdn = "cdn.example";
  Sandbox sandbox;
  SecureTestServer server;
  std::string host;
  std::string authority;
  // An image holding an address, which is copied as it is.
  const std::string logo = std::string("GIF89a\0\1http://", 16) + "x/" + std::string(300, '\x7f');
};

TEST_F(HarvestHttpsTest, SiteBrowsedOverHttpsGivesTheTreeOfTheSameSiteOverHttp) {
  const fs::path secure_cache = WriteCache("cache-https", true);
  const fs::path plain_cache = WriteCache("cache-http", false);
  const struct {
    std::string options;
    std::set<std::string> broken;
    bool other_host;
  } modes[] = {
      {"", {}, true},
      {"--site-host", {"/cdn.example/lib/x.js"}, false},
  };
  int run = 0;
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.options);
    const std::string out_https = "https-" + std::to_string(run);
    const std::string out_http = "http-" + std::to_string(run++);
    int status = -1;
    std::string log =
        Harvest(secure_cache, "https://", out_https, mode.options, status, Trusting());
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("正在下载:https://" + host + "/moved.htm\n"), std::string::npos) << log;
    EXPECT_NE(log.find("正在下载:http://" + host + "/old.htm\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("有文件存在"), std::string::npos) << log;
    log = Harvest(plain_cache, "http://", out_http, mode.options, status, Trusting());
    EXPECT_EQ(status, 0) << log;

    Tree expected = SiteFiles();
    if (mode.other_host) expected["cdn.example/lib/x.js"] = "var u=1;";
    const Tree over_https = FilesBelow(sandbox.Native(out_https + "/WWW"));
    EXPECT_EQ(over_https, expected);
    EXPECT_EQ(over_https, FilesBelow(sandbox.Native(out_http + "/WWW")));
    EXPECT_EQ(LinksThatPointNowhere(over_https), mode.broken);
    EXPECT_FALSE(fs::exists(sandbox.Native(out_https + "/" + host))) << "the capture folder";
  }
  // The moved page was fetched over TLS in each https run, the old address over plain http.
  EXPECT_EQ(server.Requests("/moved.htm", true), 2);
  EXPECT_EQ(server.Requests("/moved.htm", false), 2);
  EXPECT_EQ(server.Requests("/old.htm", false), 4);
}

// Without the test's authority in its trust store the harvest cannot trust the server, so the
// page to fetch anew over https comes back empty; the cached pages are captured all the same.
TEST_F(HarvestHttpsTest, FetchingOverHttpsChecksTheCertificate) {
  const fs::path cache = WriteCache("cache", true);
  int status = -1;
  std::string log = Harvest(cache, "https://", "out", "", status, "env -u SSL_CERT_FILE");
  EXPECT_EQ(status, 0) << log;
  EXPECT_EQ(sandbox.Read("out/WWW/moved.htm"), "");
  EXPECT_EQ(sandbox.Read("out/WWW/old.htm"), "fetched anew");
  EXPECT_EQ(sandbox.Read("out/WWW/a/page.htm"), SiteFiles()["a/page.htm"]);
  EXPECT_EQ(server.Requests("/moved.htm", true), 0);
}

TEST_F(HarvestHttpsTest, AddressMustNameAHostAfterItsScheme) {
  const fs::path cache = WriteCache("cache", true);
  const struct {
    std::string address;
    int status;
  } cases[] = {
      {"https://", 2},
      {"https:///a", 2},
      {"HTTPS://" + host + "/", 2},
      {"ftp://" + host + "/", 2},
      {"https:" + host + "/", 2},
      {"https://" + host, 0},
  };
  for (const auto& c : cases) {
    int status = -1;
    std::string text =
        Output(Quoted(HARVEST_PATH) + " --cache " + Quoted(cache.string()) + " --address " +
                   Quoted(c.address) + " --out " + Quoted(sandbox.Native("out")),
               status);
    EXPECT_EQ(status, c.status) << c.address << text;
    if (c.status == 2) {
      EXPECT_NE(text.find("must begin with http:// or https:// followed by a host"),
                std::string::npos)
          << text;
    }
  }
  EXPECT_EQ(sandbox.Read("out/WWW/a/page.htm"), SiteFiles()["a/page.htm"]);
}

}  // namespace
}  // namespace lanzhou
