// webserver.exe with a display: its own window, titled "webserver.exe", lives as long as the
// server does.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/window_lookup/x11_window_owner.h"
#include "tests/support/raw_http.h"
#include "tests/support/sandbox.h"
#include "tests/support/server_process.h"
#include "tests/support/virtual_display.h"

namespace lanzhou::testing {
namespace {

// Waits at most 60 s for `pid` to show its window titled "webserver.exe".
bool ShowsItsWindow(int pid) {
  return WaitForWindowShown("webserver.exe") && FindX11WindowOwner("webserver.exe") == pid;
}

class ServerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
    box_.Write("WWW/index.htm", "home");
    server_ = std::make_unique<ServerProcess>(
        WEBSERVER_EXE, box_.path(), std::vector<std::string>{"DISPLAY=" + display_.name()});
    port_ = PortOfAddress(server_->FirstLine());
    ASSERT_NE(port_, 0);
    ASSERT_TRUE(ShowsItsWindow(server_->pid()));
  }

  VirtualDisplay display_;
  Sandbox box_;
  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
};

TEST_F(ServerWindowTest, ServesWhileItsWindowIsShown) {
  EXPECT_EQ(RawRequest(port_, "/").body, "home");
  EXPECT_EQ(server_->WaitForExit(0), -1);
}

TEST_F(ServerWindowTest, ClosingTheWindowEndsTheServer) {
  // A close request that reaches the window before its toolkit watches for one is lost, as
  // a click on a close box would be: ask again until it ends.
  int exit_code = -1;
  for (int i = 0; i < 60 && exit_code < 0; ++i) {
    CloseWindowTitled("webserver.exe");
    exit_code = server_->WaitForExit(1000);
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(RawRequest(port_, "/").status, 0);
}

TEST_F(ServerWindowTest, SigtermAndSigintEndItWithItsWindow) {
  EXPECT_EQ(server_->SignalAndWait(SIGINT), 0);
  EXPECT_EQ(FindX11WindowOwner("webserver.exe"), 0);
  server_ = std::make_unique<ServerProcess>(WEBSERVER_EXE, box_.path(),
                                            std::vector<std::string>{"DISPLAY=" + display_.name()});
  ASSERT_NE(PortOfAddress(server_->FirstLine()), 0);
  ASSERT_TRUE(ShowsItsWindow(server_->pid()));
  EXPECT_EQ(server_->SignalAndWait(SIGTERM), 0);
}

}  // namespace
}  // namespace lanzhou::testing
