// The program's own capture runs: just before a run reports the transfer into the site folder,
// the cache it read is packaged as WWW.wacz beside the site folder, and a log line names it.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/main_window_capture.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"
#include "tests/archive/archive_checks.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::RunShell;
using testing::Sandbox;

// The window's side of a run: what it was told, in order.
class RecordingWindow : public CaptureControls, public CaptureRunWindow {
 public:
  // Fixed answers to the run's questions (suffix htm, links rewritten, everything saved), so every
  // test here runs with the same options.
  Text DefaultSuffix() override { return "htm"; }
  bool RewriteLinks() override { return true; }
  bool SaveAll() override { return true; }
  // Log text arrives as GBK and is kept as UTF-8 behind "log ", so the expectations below can be
  // UTF-8 literals compared whole and in order.
  void AppendLog(std::string_view text) override { calls.push_back("log " + Utf8FromGbk(text)); }
  Text Address() override { return "http://www.site.test/"; }
  // The button and panel setters record nothing: these tests check only log lines and the archive
  // on disk.
  void SetStartCaption(const Text&) override {}
  void SetStartDisabled(bool) override {}
  void SetPreviewDisabled(bool) override {}
  void SetOpenFolderDisabled(bool) override {}
  void SetLogPanelVisible(bool) override {}
  // Every log line the window received, in arrival order.
  std::vector<std::string> calls;
};

class CaptureWaczTest : public ::testing::Test {
 protected:
  // Sets up a cache holding one text/html response for the address the window reports, an empty
  // site folder run/WWW, and surroundings that point the run at both.
  CaptureWaczTest() {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(sandbox.Native("cache"), &status);
    EXPECT_TRUE(writer) << status.message;
    CachedResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = "<p>home</p>";
    EXPECT_TRUE(writer->AddUrl("http://www.site.test/", response, nullptr).ok());
    fs::create_directories(sandbox.Native("run/WWW"));
    surroundings.run_directory = PlatformPath(sandbox.Native("run"));
    surroundings.cache_root = ConcatText({PlatformPath(sandbox.Native("cache")), "\\"});
  }

  Sandbox sandbox;
  CaptureSurroundings surroundings;
  RecordingWindow window;
};

// The transfer line in UTF-8; a packaging run must put its archive line just before this line
// reaches the window.
const std::string kTransfer = "下载完毕，正在转移文件:http://www.site.test/\r\n";

// Two of a run's log lines, through the archiving log of a run with `context`.
void Log(CaptureContext& context, ArchivingControls& archiving) {
  // Watch comes first so that both lines below are judged against this context's outcome flags.
  archiving.Watch(&context);
  // An ordinary download line goes straight through to the window and leads to no archive.
  archiving.AppendLog(GbkFromUtf8("正在下载:http://www.site.test/x\r\n"));
  // The transfer line is the trigger: any archive or failure line is logged ahead of it.
  archiving.AppendLog(GbkFromUtf8(kTransfer));
}

TEST_F(CaptureWaczTest, ARunThatFillsTheSiteFolderLeavesWwwWaczAndSaysSoFirst) {
  ArchivingControls archiving(window, window);
  CaptureContext context(archiving, surroundings);
  Log(context, archiving);
  const std::string wacz = sandbox.Native("run/WWW.wacz");
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{
                "log 正在下载:http://www.site.test/x\r\n",
                "log 网页存档已保存:" + Utf8FromGbk(surroundings.run_directory) + "\\WWW.wacz\r\n",
                "log " + kTransfer}));
  ASSERT_TRUE(fs::is_regular_file(wacz));
  // Masking with perms::all compares only the permission bits (set-id and sticky bits are
  // dropped): the archive must be 0644.
  EXPECT_EQ(fs::status(wacz).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // The check script unpacks the package into unpacked/ and prints one PAGE line per page; the
  // cache's single HTML response is the only page.
  const testing::CommandResult package =
      RunShell("python3 " + Quoted(WACZ_CHECK_SCRIPT) + " " + Quoted(wacz) + " " +
               Quoted(sandbox.Native("unpacked")) + " 2>&1");
  EXPECT_EQ(package.out, "PAGE http://www.site.test/\n");
  // Only the inner WARC check below needs warcio; the file, mode and page checks above run without
  // it.
  SKIP_WITHOUT_WARCIO();
  testing::ExpectValidWarc(
      sandbox.Native("unpacked/archive/data.warc.gz"),
      testing::LinesOf(testing::ReadFile(sandbox.Native("unpacked/indexes/index.cdx"))));
}

TEST_F(CaptureWaczTest, RunsThatChangedNothingOrStoppedLeaveNoArchive) {
  // Each outcome marks a run that could not list the cache, met an unusable host, had its capture
  // folder refused, stopped, or was asked to stop; none of them may leave an archive.
  const std::function<void(CaptureContext&)> outcomes[] = {
      [](CaptureContext& c) { c.listing_failed = true; },
      [](CaptureContext& c) { c.host_unusable = true; },
      [](CaptureContext& c) { c.capture_folder_refused = true; },
      [](CaptureContext& c) { c.stopped = true; },
      [](CaptureContext& c) {
        // Static, so the pointer kept in the context stays valid after the lambda returns.
        static const std::atomic<bool> stop{true};
        c.stop_requested = &stop;
      },
  };
  for (const auto& outcome : outcomes) {
    // Cleared for each outcome so that the count below covers only this run's lines.
    window.calls.clear();
    ArchivingControls archiving(window, window);
    CaptureContext context(archiving, surroundings);
    outcome(context);
    Log(context, archiving);
    // Just the two lines passed through, with no archive line before the transfer.
    EXPECT_EQ(window.calls.size(), 2u);
    EXPECT_FALSE(fs::exists(sandbox.Native("run/WWW.wacz")));
  }
}

TEST_F(CaptureWaczTest, ACacheThatCannotBeReadIsNamedInTheLog) {
  // Without index.dat the cache cannot be read: a failure line takes the archive line's place and
  // the transfer line still follows, three calls in all.
  fs::remove(sandbox.Native("cache/index.dat"));
  ArchivingControls archiving(window, window);
  CaptureContext context(archiving, surroundings);
  Log(context, archiving);
  ASSERT_EQ(window.calls.size(), 3u);
  EXPECT_EQ(window.calls[1],
            "log 网页存档无法保存:cannot read " + sandbox.Native("cache") + "/index.dat\r\n");
  EXPECT_FALSE(fs::exists(sandbox.Native("run/WWW.wacz")));
}

}  // namespace
}  // namespace lanzhou
