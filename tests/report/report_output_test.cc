/*
 * Tests two writers of reports. ReportOutput collects text in text(); Spill() sends it to the file
 * once it passes kReportBufferBytes, Finish() sends the rest and returns whether every write
 * succeeded, and with no file the whole text stays for Take(). ReplacedFile is opened beside a
 * target and written through fd(); only Commit(true) puts the new content in place, and no
 * ".report.json.new" is left behind in any case.
 */
#include "report/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

TEST(ReportOutput, WritesPiecesOutAsTheBufferFillsAndTheRestAtFinish) {
  testing::Sandbox box;
  const int fd = open(box.Native("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ReportOutput out(fd);
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string piece = "piece " + std::to_string(i) + "\n";
    out.text() += piece;
    expected += piece;
    // Spill runs after every piece, so the assertion below shows each call leaves less than one
    // buffer unwritten.
    out.Spill();
    // Never more than a buffer and a piece in memory.
    ASSERT_LT(out.text().size(), kReportBufferBytes + piece.size());
  }
  EXPECT_TRUE(out.Finish());
  close(fd);
  EXPECT_EQ(box.Read("out.txt"), expected);
}

TEST(ReportOutput, AWriteThatFailsIsReported) {
  // Every write to /dev/full fails, so the spill below fails and Finish must see the failure.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ReportOutput out(fd);
  out.text() = std::string(kReportBufferBytes + 1, 'x');
  // The text is one byte over the buffer, so Spill writes it. The text is emptied even though the
  // write failed.
  out.Spill();
  EXPECT_TRUE(out.text().empty());
  out.text() += "more";
  // Finish returns false here, whether the failure came from the spill or from writing "more".
  EXPECT_FALSE(out.Finish());
  close(fd);
}

TEST(ReportOutput, WithoutAFileKeepsTheWholeText) {
  // With no file, Spill keeps everything, even three buffers' worth.
  ReportOutput out;
  const std::string big(3 * kReportBufferBytes, 'y');
  out.text() += big;
  out.Spill();
  EXPECT_TRUE(out.Finish());
  EXPECT_EQ(out.Take(), big);
}

TEST(ReplacedFile, ReplacesTheTargetOnlyOnceWritten) {
  const struct {
    const char* name;
    bool commit;
    bool written;
    const char* expected;
  } cases[] = {
      {"written and committed", true, true, "new"},
      {"a write failed", true, false, "old"},
      {"abandoned", false, false, "old"},
  };
  // Each case uses a fresh sandbox. When commit is false, the file goes out of scope without
  // Commit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Sandbox box;
    box.Write("report.json", "old");
    {
      ReplacedFile file(box.path(), "report.json");
      ASSERT_TRUE(file.open());
      ASSERT_EQ(write(file.fd(), "new", 3), 3);
      if (c.commit) {
        // Commit returns the flag it is given. Only true replaces the target.
        EXPECT_EQ(file.Commit(c.written), c.written);
      }
    }
    EXPECT_EQ(box.Read("report.json"), c.expected);
    EXPECT_FALSE(box.Exists(".report.json.new"));
  }
}

TEST(ReplacedFile, AFolderThatCannotBeWrittenIsNoFile) {
  // The folder cannot hold the file, so open() fails and a later Commit(true) still returns false.
  ReplacedFile file("/nonexistent/folder", "report.json");
  EXPECT_FALSE(file.open());
  EXPECT_FALSE(file.Commit(true));
}

}  // namespace
}  // namespace lanzhou::report
