// The program lanzhou-crawl itself: its exit statuses and messages on standard error, with its
// own X server when there is no display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

struct Ended {
  int status = -1;
  std::string err;
};

// Runs the program with `arguments` (already quoted for the shell) and no display.
Ended RunCrawlProgram(const std::string& arguments) {
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY " LANZHOU_CRAWL_PATH " " + arguments + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Ended ended;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ended.err.append(buffer, n);
  const int status = pclose(pipe);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

TEST(CrawlProgramTest, AWrongCommandLineEndsWithTwoAndTheUsage) {
  const Ended ended = RunCrawlProgram("--address http://s/");
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(
      ended.err.rfind("lanzhou-crawl: --address and --out are required\nusage: lanzhou-crawl ", 0),
      0u)
      << ended.err;
}

TEST(CrawlProgramTest, ARefusedRunEndsWithOneAndItsReason) {
  testing::Sandbox box;
  const Ended ended = RunCrawlProgram("--address ftp://s/ --out '" + box.Native("out") + "'");
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "lanzhou-crawl: the address ftp://s/ is no http or https address the crawl can open\n");
}

}  // namespace
}  // namespace lanzhou
