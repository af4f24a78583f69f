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

// Builds a cache of six responses and one redirect for a host served by a live test server, and
// runs lanzhou-harvest on it or on the archives it writes.
class HarvestArchiveTest : public ::testing::Test {
 protected:
  // The host is the test server's own, so the redirect /old.htm can really be fetched from it.
  HarvestArchiveTest() : host(server.host()), cache(sandbox.Native("cache")) {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(cache, &status);
    EXPECT_TRUE(writer) << status.message;
    const std::string h = "http://" + host;
    // Adds one response with a single Content-Type header; a failure names the address.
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
    // The explicit length of 10 keeps the bytes after the zero, which a C string would cut off.
    add(h + "/logo.gif", std::string("GIF89a\0\1\2\3", 10), "image/gif");
    // The same bytes under a second address: two records with identical bodies.
    add(h + "/copy/logo.gif", std::string("GIF89a\0\1\2\3", 10), "image/gif");
    add(h + "/site.css", "body{background:url(" + h + "/logo.gif)}", "text/css");
    // A response from another host, so the archives also carry a record from outside the site.
    add("http://cdn.example/x.js", "var x;", "text/javascript");
    EXPECT_TRUE(writer->AddRedirect(h + "/old.htm", h + "/a/page.htm").ok());
    // The server's body for the redirect's source becomes the seventh file of the site folder
    // counted in the round-trip test.
    server.Serve("/old.htm", "fetched anew");
  }

  // Runs from the test cache into the given folder, with standard output and error together.
  CommandResult Harvest(const std::string& options, const std::string& out = "out") {
    return RunShell(Quoted(HARVEST_PATH) + " --cache " + Quoted(cache) + " --address http://" +
                    host + "/ --out " + Quoted(sandbox.Native(out)) + " " + options + " 2>&1");
  }

  // With a temporary folder of the test's own, where the run keeps its private cache.
  CommandResult HarvestFrom(const std::string& archive, const std::string& out,
                            const std::string& options = "") {
    // TMPDIR points into the sandbox so the tests can check that the private cache of --from is
    // removed.
    fs::create_directories(sandbox.Native("tmp"));
    return RunShell("TMPDIR=" + Quoted(sandbox.Native("tmp")) + " " + Quoted(HARVEST_PATH) +
                    " --from " + Quoted(archive) + " --address http://" + host + "/ --out " +
                    Quoted(sandbox.Native(out)) + " " + options + " 2>&1");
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
  // A link to the site's own host becomes root-relative in the copy.
  EXPECT_EQ(testing::ReadFile(sandbox.Native("out/WWW/a/page.htm")),
            "<link href=\"/site.css\">page");
  // The index checked here, site.cdxj, lies beside site.warc.gz.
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
  // The archive's parent folders do not exist.
  const CommandResult run = Harvest("--warc " + Quoted(sandbox.Native("no/such/x.warc.gz")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("lanzhou-harvest: the archive could not be written: cannot write " +
                         sandbox.Native("no/such/x.warc.gz")),
            std::string::npos)
      << run.out;
  // No folder of the archive's path is created.
  EXPECT_FALSE(fs::exists(sandbox.Native("no")));
  // The capture itself was made.
  EXPECT_TRUE(fs::exists(sandbox.Native("out/WWW/a/page.htm")));
}

TEST_F(HarvestArchiveTest, ARoundTripThroughTheArchivesGivesTheSameSiteFolder) {
  const std::string warc = sandbox.Native("site.warc.gz");
  const std::string wacz = sandbox.Native("site.wacz");
  const CommandResult run = Harvest("--warc " + Quoted(warc) + " --wacz " + Quoted(wacz));
  ASSERT_EQ(run.status, 0) << run.out;
  const testing::FileTree site = testing::FilesBelow(sandbox.Native("out/WWW"));
  ASSERT_EQ(site.size(), 7u);  // the six records and the redirect fetched anew
  // Both archive forms are read back with --from, and each must give the first run's tree.
  for (const std::string& archive : {wacz, warc}) {
    fs::remove_all(sandbox.Native("again"));
    const CommandResult again = HarvestFrom(archive, "again");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("not used"), std::string::npos) << again.out;
    EXPECT_TRUE(testing::FilesBelow(sandbox.Native("again/WWW")) == site) << archive;
  }
  // The private cache the runs made is gone.
  EXPECT_TRUE(fs::is_empty(sandbox.Native("tmp")));
}

// The private cache of --from serves the capture (which may move its files into place) and
// then the archives asked for beside it, which need every body still.
TEST_F(HarvestArchiveTest, ArchivesWrittenFromAnArchiveHoldEveryBodyOfIt) {
  const std::string warc = sandbox.Native("site.warc.gz");
  ASSERT_EQ(Harvest("--warc " + Quoted(warc)).status, 0);
  const testing::FileTree site = testing::FilesBelow(sandbox.Native("out/WWW"));
  // One pass with link rewriting and one with --no-rewrite; the second pass's copy differs from
  // the first run's, so it is not compared with it.
  for (const std::string rewrite : {"", "--no-rewrite"}) {
    SCOPED_TRACE(rewrite);
    const std::string again = sandbox.Native("again.warc.gz");
    fs::remove_all(sandbox.Native("again"));
    // This run also writes again.warc.gz from its private cache, after the capture has used that
    // cache.
    const CommandResult first =
        HarvestFrom(warc, "again", "--warc " + Quoted(again) + " " + rewrite);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out.find("left out"), std::string::npos) << first.out;
    const testing::FileTree from_archive = testing::FilesBelow(sandbox.Native("again/WWW"));
    if (rewrite.empty()) {
      EXPECT_TRUE(from_archive == site);
    }
    fs::remove_all(sandbox.Native("third"));
    // The second generation must reproduce the first one's tree; this holds only if again.warc.gz
    // kept every body.
    const CommandResult second = HarvestFrom(again, "third", rewrite);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out.find("not used"), std::string::npos) << second.out;
    EXPECT_TRUE(testing::FilesBelow(sandbox.Native("third/WWW")) == from_archive);
  }
  EXPECT_TRUE(fs::is_empty(sandbox.Native("tmp")));
}

TEST_F(HarvestArchiveTest, ADamagedArchiveLeavesTheSiteFolderAsItWas) {
  const std::string warc = sandbox.Native("site.warc.gz");
  ASSERT_EQ(Harvest("--warc " + Quoted(warc)).status, 0);
  // An earlier site folder, which every failed run must leave untouched.
  sandbox.Write("again/WWW/kept.htm", "an earlier site");
  const std::string bytes = testing::ReadFile(warc);
  // Dropping the last 100 bytes cuts the final gzip member short.
  sandbox.Write("cut.warc.gz", bytes.substr(0, bytes.size() - 100));
  sandbox.Write("cut.wacz", testing::ReadFile(warc).substr(0, 300));
  // A truncated gzip, a missing file, and a file that is no WARC (the CDXJ index); each run fails
  // with its own message.
  const struct {
    std::string archive;
    std::string message;
  } cases[] = {
      {sandbox.Native("cut.warc.gz"), "the archive is cut short inside a gzip member"},
      {sandbox.Native("missing.wacz"), "cannot be opened or is no file"},
      {sandbox.Native("site.cdxj"), "does not start with WARC/1.0 or WARC/1.1"},
  };
  for (const auto& c : cases) {
    const CommandResult run = HarvestFrom(c.archive, "again");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("lanzhou-harvest: the archive cannot be read: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // The output must say the site folder is unchanged, and the tree check confirms that only
    // kept.htm is there.
    EXPECT_NE(run.out.find(sandbox.Native("again") + "/WWW is as it was"), std::string::npos);
    EXPECT_EQ(testing::FilesBelow(sandbox.Native("again/WWW")),
              (testing::FileTree{{"kept.htm", "an earlier site"}}));
  }
}

}  // namespace
}  // namespace lanzhou
