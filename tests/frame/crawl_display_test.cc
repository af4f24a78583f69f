// lanzhou-crawl's display: its own Xvfb when there is none, stopped at the end.
#include "frame/crawl_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

TEST(CrawlDisplayTest, AGivenDisplayIsUsedAsItIs) {
  testing::ScopedEnv display("DISPLAY", ":4711");
  CrawlDisplay own;
  std::string error;
  EXPECT_TRUE(own.Ensure(error));
  EXPECT_EQ(own.server(), -1);
  EXPECT_STREQ(std::getenv("DISPLAY"), ":4711");
}

TEST(CrawlDisplayTest, WithoutADisplayAnXServerOfItsOwnRunsUntilStopped) {
  testing::ScopedEnv display("DISPLAY", "");
  CrawlDisplay own;
  std::string error;
  ASSERT_TRUE(own.Ensure(error)) << error;
  ASSERT_GT(own.server(), 0);
  const pid_t server = own.server();
  const std::string name = std::getenv("DISPLAY");
  ASSERT_EQ(name.front(), ':');
  // The server listens on its socket, in a process group of its own (a terminal's Ctrl-C to
  // the program's group does not reach it).
  struct stat socket_stat;
  EXPECT_EQ(stat(("/tmp/.X11-unix/X" + name.substr(1)).c_str(), &socket_stat), 0);
  EXPECT_EQ(getpgid(server), server);
  own.Stop();
  EXPECT_EQ(own.server(), -1);
  EXPECT_EQ(kill(server, 0), -1);
  EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
}

}  // namespace
}  // namespace lanzhou
