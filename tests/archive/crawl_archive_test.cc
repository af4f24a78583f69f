// lanzhou-crawl writing the archives of what it loaded (--warc, --wacz) beside the copy, with
// the real browser engine on an X server of the program's own, checked by readers we did not
// write (warcio, gzip -t, Python's zip, hash and JSON modules); and the round trip: the WACZ
// through lanzhou-harvest --from gives the crawl's own copy, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/archive/archive_checks.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"
#include "tests/support/test_site.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::LinesOf;
using testing::Quoted;
using testing::RunShell;

constexpr const char* kHtml = "Content-Type: text/html\r\n";

class CrawlArchiveTest : public ::testing::Test {
 protected:
  CrawlArchiveTest() {
    testing::KeepBrowserInSandbox(env, box);
    server.Serve("/",
                 "<html><head><link rel=\"stylesheet\" href=\"/site.css\"></head><body>"
                 "<img src=\"/logo.gif\"><a href=\"/b.htm\">b</a> <a href=\"" +
                     server.Address("/c.htm") + "\">c</a></body></html>",
                 200, kHtml);
    server.Serve("/site.css", "body { background: url(/back.gif) }", 200,
                 "Content-Type: text/css\r\n");
    server.Serve("/logo.gif", testing::TestSite::Gif("logo"), 200, "Content-Type: image/gif\r\n");
    server.Serve("/back.gif", testing::TestSite::Gif("back"), 200, "Content-Type: image/gif\r\n");
    server.Serve("/b.htm", "<html><body><img src=\"/logo.gif\">page b</body></html>", 200, kHtml);
    server.Serve("/c.htm", "<html><body>page c</body></html>", 200, kHtml);
  }

  // Runs a program of the build with no display (the crawl starts an X server of its own);
  // standard output and error together.
  CommandResult Run(const std::string& program, const std::string& arguments) {
    return RunShell("env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(program) + " " + arguments +
                    " 2>&1");
  }

  testing::Sandbox box;
  testing::ScopedEnv env;
  testing::TestServer server;
};

TEST_F(CrawlArchiveTest, TheCrawlsArchivesAreValidAndGiveItsCopyAgain) {
  SKIP_WITHOUT_WARCIO();
  const std::string warc = box.Native("site.warc.gz");
  const std::string wacz = box.Native("site.wacz");
  const CommandResult crawl =
      Run(LANZHOU_CRAWL_PATH, "--address " + server.Address("/") + " --out " +
                                  Quoted(box.Native("out")) + " --warc " + Quoted(warc) +
                                  " --wacz " + Quoted(wacz));
  ASSERT_EQ(crawl.status, 0) << crawl.out;
  const testing::FileTree copy = testing::FilesBelow(box.Native("out/WWW"));
  ASSERT_EQ(copy.size(), 6u) << crawl.out;

  const testing::WarcioReport read =
      testing::ExpectValidWarc(warc, LinesOf(testing::ReadFile(box.Native("site.cdxj"))));
  std::set<std::string> responses;
  for (const std::string& record : read.records) {
    if (record.rfind("response ", 0) == 0) responses.insert(record.substr(record.rfind(' ') + 1));
  }
  for (const char* path : {"/", "/site.css", "/logo.gif", "/back.gif", "/b.htm", "/c.htm"}) {
    EXPECT_TRUE(responses.count(server.Address(path))) << path << "\n" << read.output;
  }

  const CommandResult package = RunShell("python3 " + Quoted(WACZ_CHECK_SCRIPT) + " " +
                                         Quoted(wacz) + " " + Quoted(box.Native("unpacked")));
  ASSERT_EQ(package.status, 0) << package.out;
  EXPECT_EQ(package.out.find("PROBLEM"), std::string::npos) << package.out;
  // The pages are the documents the crawl opened; an image or a style sheet is none.
  const std::vector<std::string> lines = LinesOf(package.out);
  const std::set<std::string> pages(lines.begin(), lines.end());
  EXPECT_EQ(pages, (std::set<std::string>{"PAGE " + server.Address("/") + "\n",
                                          "PAGE " + server.Address("/b.htm") + "\n",
                                          "PAGE " + server.Address("/c.htm") + "\n"}));
  testing::ExpectValidWarc(box.Native("unpacked/archive/data.warc.gz"),
                           LinesOf(testing::ReadFile(box.Native("unpacked/indexes/index.cdx"))));

  fs::create_directories(box.Native("tmp"));
  const CommandResult again =
      RunShell("TMPDIR=" + Quoted(box.Native("tmp")) + " " + Quoted(HARVEST_PATH) + " --from " +
               Quoted(wacz) + " --address " + server.Address("/") + " --out " +
               Quoted(box.Native("again")) + " 2>&1");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out.find("not used"), std::string::npos) << again.out;
  EXPECT_TRUE(testing::FilesBelow(box.Native("again/WWW")) == copy);
}

TEST_F(CrawlArchiveTest, AnArchiveThatCannotBeWrittenFailsTheRunButTheCopyIsMade) {
  const CommandResult crawl =
      Run(LANZHOU_CRAWL_PATH, "--address " + server.Address("/") + " --out " +
                                  Quoted(box.Native("out")) + " --wacz " +
                                  Quoted(box.Native("no/such/site.wacz")));
  EXPECT_EQ(crawl.status, 1) << crawl.out;
  EXPECT_NE(crawl.out.find("lanzhou-crawl: the archive could not be written: "), std::string::npos)
      << crawl.out;
  EXPECT_FALSE(fs::exists(box.Native("no")));
  EXPECT_TRUE(fs::exists(box.Native("out/WWW/b.htm")));
  // The crawl's cache is gone all the same.
  EXPECT_TRUE(fs::is_empty(box.Native("Temp"))) << crawl.out;
}

}  // namespace
}  // namespace lanzhou
