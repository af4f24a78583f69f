// lanzhou-harvest --replay-check end to end: a cache whose page runs a script that fetches a
// JSON file the cache lacks and adds an image from a second server (the live web, for the
// copy; its address is put together by the script, so the capture's rewriting cannot reach it),
// beside an image the page names that the cache lacks too. With a display ($DISPLAY, or an X server
// of the program's own when there is none) the copy is opened in the engine, and the log line, the
// report and the summary on standard error name what the script asked for; with neither, the
// program says so and the copy is checked statically. The exit status is 0 either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command, int& status) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HarvestReplayCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live.Serve("/live.png", "picture", 200, "Content-Type: image/png\r\n");
    CacheStatus status;
    std::unique_ptr<UrlCacheWriter> writer = UrlCacheWriter::Open(box.Native("cache"), &status);
    ASSERT_TRUE(writer) << status.message;
    const std::string h = "http://" + site.host();
    Add(*writer, h + "/",
        "<html><body><img src=\"" + h +
            "/gone.png\">"
            "<script src=\"" +
            h + "/js/app.js\"></script></body></html>",
        "text/html");
    Add(*writer, h + "/js/app.js",
        "fetch('/data/missing.json').catch(() => {});\nconst picture = new Image();\n"
        "picture.src = location.protocol + '//127.0.0.1:' + " +
            std::to_string(live.port()) + " + '/live.png';\ndocument.body.append(picture);\n",
        "text/javascript");
  }

  void Add(UrlCacheWriter& writer, const std::string& address, const std::string& body,
           const std::string& type) {
    CachedResponse response;
    response.headers = {{"Content-Type", type}};
    response.body = body;
    StoredEntry stored;
    const CacheStatus status = writer.AddUrl(address, response, &stored);
    EXPECT_TRUE(status.ok()) << status.message;
  }

  // Runs lanzhou-harvest --replay-check under env(1) with `env` (its options and settings
  // first) and its engine's folders in the sandbox; gives standard output and error together.
  std::string Harvest(const std::string& env, int& status) {
    const std::string home = box.Native("home");
    fs::create_directories(home);
    fs::create_directories(box.Native("Temp"));
    return Output(
        "env " + env + " HOME=" + Quoted(home) + " XDG_CACHE_HOME=" + Quoted(home + "/cache") +
            " XDG_DATA_HOME=" + Quoted(home + "/data") + " TMP=" + Quoted(box.Native("Temp")) +
            " NO_AT_BRIDGE=1 " + Quoted(HARVEST_PATH) + " --cache " + Quoted(box.Native("cache")) +
            " --address http://" + site.host() + "/ --out " + Quoted(box.Native("out")) +
            " --replay-check 2>&1",
        status);
  }

  testing::Sandbox box;
  testing::TestServer site;  // the captured site's host; never asked, the cache has its pages
  testing::TestServer live;
};

TEST_F(HarvestReplayCheckTest, OpensTheCopyInTheEngineWhereADisplayCanBeHad) {
  const struct {
    const char* name;
    const char* env;
    bool engine;
  } cases[] = {
      {"on $DISPLAY", "", true},
      {"on an X server of its own", "-u DISPLAY", true},
      {"with no display to be had", "-u DISPLAY PATH=/nonexistent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = Harvest(c.env, status);
    EXPECT_EQ(status, 0) << out;
    const std::string json = testing::ReadFile(box.Native("out/WWW-report.json"));
    EXPECT_EQ(Count(json, "\"path\": \"gone.png\""), 1u) << json;
    if (c.engine) {
      EXPECT_NE(out.find("检查结果: 缺失 2 个资源，1 个仍指向网上，详见 WWW-report.html"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("engine check: 1 pages in "), std::string::npos) << out;
      EXPECT_EQ(Count(json, "\"path\": \"data/missing.json\""), 1u) << json;
      EXPECT_EQ(Count(json, "\"address\": \"" + live.Address("/live.png") + "\""), 1u) << json;
      EXPECT_EQ(Count(json, "\"found_in\": \"script request\""), 2u) << json;
      EXPECT_EQ(json.find("127.0.0.1:" + std::to_string(live.port()) + "/data"), std::string::npos);
    } else {
      EXPECT_NE(out.find("检查结果: 缺失 1 个资源，0 个仍指向网上，详见 WWW-report.html"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("no browser for the replay check"), std::string::npos) << out;
      EXPECT_EQ(json.find("script request"), std::string::npos) << json;
    }
    EXPECT_EQ(site.Requests("/data/missing.json"), 0) << "the check asks the copy, not the site";
  }
}

}  // namespace
}  // namespace lanzhou
