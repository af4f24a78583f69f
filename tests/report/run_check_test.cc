/*
 * Tests the check run after a capture. CheckLogLine turns the missing and live counts into one GBK
 * log line. CheckCopyAfterRun reads the copy in the context's run_directory and returns the
 * missing and live resources. It logs one line through the controls and writes WWW-report.html and
 * WWW-report.json beside the WWW folder. A context with any one of the failure or stop flags set
 * is not checked at all.
 */
#include "report/run_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_controls.h"
#include "runtime/gbk.h"
#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

// Controls with fixed answers. Every AppendLog call is kept in log, so a test can count the lines
// and read them.
class LogControls : public CaptureControls {
 public:
  Text DefaultSuffix() override { return "htm"; }
  bool RewriteLinks() override { return true; }
  bool SaveAll() override { return false; }
  void AppendLog(std::string_view text) override { log.emplace_back(text); }
  std::vector<std::string> log;
};

TEST(CheckLogLine, ReadsAsTheLogSaysIt) {
  struct Case {
    std::size_t missing, live;
    const char* expected;
  } cases[] = {
      {0, 0, "检查结果: 网站完整\r\n"},
      {3, 0, "检查结果: 缺失 3 个资源，0 个仍指向网上，详见 WWW-report.html\r\n"},
      {0, 12, "检查结果: 缺失 0 个资源，12 个仍指向网上，详见 WWW-report.html\r\n"},
  };
  // Zero in both counts gives the short line. Any other pair, even with one count zero, gives the
  // line that has both counts and names the report.
  for (const Case& c : cases) {
    const Text line = CheckLogLine(c.missing, c.live);
    EXPECT_EQ(Utf8FromGbk(line), c.expected);
    // The GBK form must match both ways, so no character is lost in conversion.
    EXPECT_EQ(line, GbkFromUtf8(c.expected));  // the GBK form holds every character
  }
}

TEST(CheckCopyAfterRun, WritesTheReportBesideTheCopyAndLogsOneLine) {
  testing::Sandbox box;
  // The map names site.test as the site's host, so cdn.test counts as another host.
  box.Write("WWW.map", "lanzhou address map 1\nhost\tsite.test\n");
  // "gone.png" here and "/gone.png" on the two pages below both resolve to /gone.png. That gives
  // one missing resource with 3 references, and one live image named on 3 pages.
  box.Write("WWW/index.htm", "<img src=\"gone.png\"><img src=\"http://cdn.test/x.png\">");
  // The same two named again by two more pages: still one resource each.
  for (const char* page : {"WWW/a.htm", "WWW/b.htm"})
    box.Write(page, "<img src=\"/gone.png\"><img src=\"http://cdn.test/x.png\">");
  LogControls controls;
  CaptureContext context(controls);
  // The reports are written in run_directory, beside the copy and named after it, not inside it.
  context.run_directory = box.Platform();
  CheckResult result = CheckCopyAfterRun(context);
  ASSERT_EQ(result.missing.size(), 1u);
  EXPECT_EQ(result.missing[0].references, 3u);
  ASSERT_EQ(result.live.size(), 1u);
  EXPECT_EQ(result.live[0].pages, 3u);
  ASSERT_EQ(controls.log.size(), 1u);
  EXPECT_EQ(Utf8FromGbk(controls.log[0]),
            "检查结果: 缺失 1 个资源，1 个仍指向网上，详见 WWW-report.html\r\n");
  EXPECT_TRUE(box.Exists("WWW-report.html"));
  EXPECT_TRUE(box.Exists("WWW-report.json"));
  EXPECT_FALSE(box.Exists("WWW/WWW-report.html"));
  EXPECT_FALSE(box.Exists("WWW/WWW-report.json"));
}

TEST(CheckCopyAfterRun, ARunThatLeftNoCopyIsNotChecked) {
  using Flag = bool CaptureContext::*;
  // Each round sets exactly one flag on a fresh context. Each flag on its own must stop the check:
  // no log line and no report.
  for (Flag flag :
       {&CaptureContext::stopped, &CaptureContext::listing_failed, &CaptureContext::host_unusable,
        &CaptureContext::capture_folder_refused, &CaptureContext::run_directory_unusable}) {
    testing::Sandbox box;
    box.Write("WWW/index.htm", "<img src=\"gone.png\">");
    LogControls controls;
    CaptureContext context(controls);
    context.run_directory = box.Platform();
    context.*flag = true;
    CheckCopyAfterRun(context);
    EXPECT_TRUE(controls.log.empty());
    EXPECT_FALSE(box.Exists("WWW-report.json"));
  }
}

}  // namespace
}  // namespace lanzhou::report
