// lanzhou-harvest writing the archives of the cache it captures (--warc, --wacz), checked by
// readers we did not write: warcio, gzip -t and Python's zip, hash and JSON modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/archive/archive_checks.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::ExpectValidWarc;
using testing::LinesOf;
using testing::Quoted;
using testing::RunShell;
using testing::Sandbox;

class HarvestArchiveTest : public ::testing::Test {
 protected:
  HarvestArchiveTest() : host(server.host()), cache(sandbox.Native("cache")) {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(cache, &status);
    EXPECT_TRUE(writer) << status.message;
    const std::string h = "http://" + host;
    const auto add = [&](const std::string& address, const std::string& body,
                         const std::string& type) {
      CachedResponse response;
      response.headers = {{"Content-Type", type}};
      response.body = body;
      EXPECT_TRUE(writer->AddUrl(address, response, nullptr).ok()) << address;
    };
    add(h + "/", "<a href=\"" + h + "/a/page.htm\">home</a><img src=\"" + h + "/logo.gif\">",
        "text/html");
    add(h + "/a/page.htm", "<link href=\"" + h + "/site.css\">page", "text/html; charset=gbk");
    add(h + "/logo.gif", std::string("GIF89a\0\1\2\3", 10), "image/gif");
    add(h + "/copy/logo.gif", std::string("GIF89a\0\1\2\3", 10), "image/gif");
    add(h + "/site.css", "body{background:url(" + h + "/logo.gif)}", "text/css");
    add("http://cdn.example/x.js", "var x;", "text/javascript");
    EXPECT_TRUE(writer->AddRedirect(h + "/old.htm", h + "/a/page.htm").ok());
    server.Serve("/old.htm", "fetched anew");
  }

  CommandResult Harvest(const std::string& options) {
    return RunShell(Quoted(HARVEST_PATH) + " --cache " + Quoted(cache) + " --address http://" +
                    host + "/ --out " + Quoted(sandbox.Native("out")) + " " + options + " 2>&1");
  }

  testing::TestServer server;
  Sandbox sandbox;
  std::string host;
  std::string cache;
};

TEST_F(HarvestArchiveTest, WritesTheFolderTheWarcAndTheWaczOfOneCapture) {
  SKIP_WITHOUT_WARCIO();
  const std::string warc = sandbox.Native("site.warc.gz");
  const std::string wacz = sandbox.Native("site.wacz");
  const CommandResult run = Harvest("--warc " + Quoted(warc) + " --wacz " + Quoted(wacz));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(testing::ReadFile(sandbox.Native("out/WWW/a/page.htm")),
            "<link href=\"/site.css\">page");
  ExpectValidWarc(warc, LinesOf(testing::ReadFile(sandbox.Native("site.cdxj"))));

  const CommandResult package =
      RunShell("python3 " + Quoted(WACZ_CHECK_SCRIPT) + " " + Quoted(wacz) + " " +
               Quoted(sandbox.Native("unpacked")) + " 2>&1");
  ASSERT_EQ(package.status, 0) << package.out;
  EXPECT_EQ(package.out.find("PROBLEM"), std::string::npos) << package.out;
  // A foreign cache says nothing of pages: its HTML responses are the pages.
  EXPECT_EQ(package.out, "PAGE http://" + host + "/\nPAGE http://" + host + "/a/page.htm\n");
  const std::string inner = sandbox.Native("unpacked/archive/data.warc.gz");
  ExpectValidWarc(inner, LinesOf(testing::ReadFile(sandbox.Native("unpacked/indexes/index.cdx"))));
  // The package carries the very WARC that --warc wrote.
  EXPECT_TRUE(testing::ReadFile(inner) == testing::ReadFile(warc));
}

TEST_F(HarvestArchiveTest, AnArchiveThatCannotBeWrittenFailsTheRunAndLeavesNoFile) {
  const CommandResult run = Harvest("--warc " + Quoted(sandbox.Native("no/such/x.warc.gz")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("lanzhou-harvest: the archive could not be written: cannot write " +
                         sandbox.Native("no/such/x.warc.gz")),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(sandbox.Native("no")));
  // The capture itself was made.
  EXPECT_TRUE(fs::exists(sandbox.Native("out/WWW/a/page.htm")));
}

}  // namespace
}  // namespace lanzhou
