// The preview button's handler on the headless toolkit, with the real embedded server. The
// suite runs in namespaces of its own, so every "webserver.exe" it sees is its own.
#include "preview/preview_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/embedded_files.h"
#include "data/program_blocks.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "platform/window_lookup/x11_window_owner.h"
#include "runtime/native_path.h"
#include "runtime/process.h"
#include "runtime/system_texts.h"
#include "runtime/window_owner.h"
#include "tests/support/raw_http.h"
#include "tests/support/sandbox.h"
#include "tests/support/server_process.h"
#include "tests/support/virtual_display.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
namespace mw = main_window;
using namespace std::string_literals;

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0"s;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ids of the running (not zombie) processes whose program is named webserver.exe.
std::vector<int> RunningServers() {
  std::vector<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    std::string exe = fs::read_symlink(entry.path() / "exe", ec).filename();
    if (exe == "webserver.exe" && !testing::WaitUntilGone(std::stoi(name), 0))
      pids.push_back(std::stoi(name));
  }
  return pids;
}

// Polls until nothing answers on `port`.
bool StopsAnswering(int port) {
  for (int i = 0; i < 6000; ++i) {
    int fd = testing::ConnectLoopback(port);
    if (fd < 0) return true;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A run directory with a captured site, the main window on the headless toolkit and the
// handler bound to its preview button.
class PreviewHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    // As the program does at its start: servers are found by their window's title on X11.
    SetWindowOwnerLookup(&FindX11WindowOwner);
    saved_cwd_ = fs::current_path();
    saved_run_ = RunDirectory();
    box_.Write("WWW/index.htm", "<html>home</html>");
    box_.Write("WWW/img/photo.png", kPng);
    SetRunDirectory(box_.Platform());
    // The server serves the run directory whatever the process's current directory is.
    box_.Write("elsewhere/WWW/index.htm", "<html>not the run directory</html>");
    fs::current_path(box_.Native("elsewhere"));
    ASSERT_TRUE(toolkit_.LoadWindow(MainWindowLayout()));
    BindPreviewHandler(toolkit_, kControls);
    // As the end of a capture run leaves it.
    toolkit_.SetFlag(mw::kName, mw::kPreviewButton, Property::kDisabled, false);
  }
  void TearDown() override {
    while (StopPreviewServer()) {
    }
    fs::current_path(saved_cwd_);
    SetRunDirectory(saved_run_);
    SetWindowOwnerLookup(nullptr);
  }

  Text Caption() { return toolkit_.GetText(mw::kName, mw::kPreviewButton, Property::kCaption); }
  // Clicks the preview button with standard output on a pipe, so that the line of a server
  // it starts can be read: gives the port that line names (0 when none came).
  int ClickAndReadAddress() {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    dup2(out[1], STDOUT_FILENO);
    toolkit_.Click(mw::kName, mw::kPreviewButton);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(out[1]);
    std::string line;
    char c;
    // The server holds the pipe's other end; a click that started nothing closes it at once.
    while (line.size() < 100 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    return testing::PortOfAddress(line);
  }
  void Click() { toolkit_.Click(mw::kName, mw::kPreviewButton); }

  static constexpr PreviewControls kControls{mw::kName, mw::kPreviewButton, mw::kAddressBox};
  HeadlessToolkit toolkit_;
  testing::Sandbox box_;
  fs::path saved_cwd_;
  Text saved_run_;
};

TEST_F(PreviewHandlerTest, StartsTheServerThatServesTheSiteAndStopsIt) {
  ASSERT_EQ(Caption(), texts::kPreviewCaption);
  int port = ClickAndReadAddress();
  ASSERT_NE(port, 0);
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  EXPECT_EQ(RunningServers().size(), 1u);
  testing::RawResponse page = testing::RawRequest(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>home</html>");
  EXPECT_EQ(page.Header("Content-Type"), "text/html");
  testing::RawResponse image = testing::RawRequest(port, "/img/photo.png");
  EXPECT_EQ(image.body, kPng);
  EXPECT_EQ(image.Header("Content-Type"), "image/png");

  Click();
  EXPECT_EQ(Caption(), texts::kPreviewCaption);
  EXPECT_TRUE(StopsAnswering(port));
  EXPECT_TRUE(RunningServers().empty());
}

TEST_F(PreviewHandlerTest, WritesTheEmbeddedServerIntoTheRunDirectory) {
  std::span<const std::uint8_t> server = ProgramBlock(blocks::kWebServer);
  EXPECT_EQ(std::string(server.begin(), server.end()), ReadAll(WEBSERVER_EXE));
  EXPECT_EQ(PreviewServerPath(), box_.Platform() + "\\webserver.exe");
  ASSERT_NE(ClickAndReadAddress(), 0);
  EXPECT_EQ(box_.Read("webserver.exe"), ReadAll(WEBSERVER_EXE));
  EXPECT_NE(fs::status(box_.Native("webserver.exe")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(PreviewHandlerTest, ThirdClickStartsAFreshCopyWrittenAnew) {
  int first = ClickAndReadAddress();
  ASSERT_NE(first, 0);
  Click();
  ASSERT_TRUE(StopsAnswering(first));
  box_.Write("webserver.exe", "not the server");
  int third = ClickAndReadAddress();
  ASSERT_NE(third, 0);
  EXPECT_EQ(box_.Read("webserver.exe"), ReadAll(WEBSERVER_EXE));
  EXPECT_EQ(testing::RawRequest(third, "/").status, 200);
  EXPECT_EQ(RunningServers().size(), 1u);
}

TEST_F(PreviewHandlerTest, AClickWhileAnOldCopyRunsReplacesIt) {
  // The caption says "not started", but the copy this program started runs.
  ASSERT_NE(ClickAndReadAddress(), 0);
  std::vector<int> old = RunningServers();
  ASSERT_EQ(old.size(), 1u);
  toolkit_.SetText(mw::kName, mw::kPreviewButton, Property::kCaption, texts::kPreviewCaption);
  ASSERT_NE(ClickAndReadAddress(), 0);
  std::vector<int> now = RunningServers();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], old[0]);
}

TEST_F(PreviewHandlerTest, WhenTheFileCannotBeWrittenTheOneThereIsStarted) {
  // A read-only server file that differs from the embedded one by trailing bytes.
  const std::string on_disk = ReadAll(WEBSERVER_EXE) + "left by an earlier session";
  box_.Write("webserver.exe", on_disk);
  fs::permissions(box_.Native("webserver.exe"), fs::perms(0555));
  EXPECT_NE(ClickAndReadAddress(), 0);
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  EXPECT_TRUE(box_.Read("webserver.exe") == on_disk);
}

TEST_F(PreviewHandlerTest, CaptionStatesIncludingAStartWhileRunning) {
  // Start: the server runs.
  int port = ClickAndReadAddress();
  ASSERT_NE(port, 0);
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  // The Start handler stops the server and leaves the caption.
  EXPECT_TRUE(StopPreviewServer());
  EXPECT_TRUE(StopsAnswering(port));
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  // The next click only resets the caption: nothing starts.
  EXPECT_EQ(ClickAndReadAddress(), 0);
  EXPECT_EQ(Caption(), texts::kPreviewCaption);
  EXPECT_TRUE(RunningServers().empty());
  // The click after that starts it again.
  EXPECT_NE(ClickAndReadAddress(), 0);
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  EXPECT_EQ(RunningServers().size(), 1u);
}

TEST_F(PreviewHandlerTest, AServerThatEndedByItselfLeavesTheStopCaption) {
  ASSERT_NE(ClickAndReadAddress(), 0);
  ASSERT_TRUE(TerminateProcessByName("webserver.exe"));
  EXPECT_EQ(Caption(), texts::kPreviewStopCaption);
  Click();
  EXPECT_EQ(Caption(), texts::kPreviewCaption);
}

TEST_F(PreviewHandlerTest, StartTurnsBackslashesOfTheAddressIntoSlashes) {
  const struct {
    Text before;
    Text after;
  } cases[] = {
      {"http://www.example.com\\a\\b.htm", "http://www.example.com/a/b.htm"},
      {"http://www.example.com/", "http://www.example.com/"},
      {"\\\\", "//"},
      {"", ""},
      // A GBK character whose second byte is 0x5C is not a backslash.
      {"http://www.example.com/\xb1\x5c\\x", "http://www.example.com/\xb1\x5c/x"},
  };
  for (const auto& c : cases) {
    toolkit_.SetText(mw::kName, mw::kAddressBox, Property::kText, c.before);
    ASSERT_NE(ClickAndReadAddress(), 0);
    EXPECT_EQ(toolkit_.GetText(mw::kName, mw::kAddressBox, Property::kText), c.after);
    Click();
    // The stop leaves the address as it is.
    EXPECT_EQ(toolkit_.GetText(mw::kName, mw::kAddressBox, Property::kText), c.after);
  }
}

TEST_F(PreviewHandlerTest, StopWithNothingRunningDoesNothing) {
  EXPECT_FALSE(StopPreviewServer());
  toolkit_.SetText(mw::kName, mw::kPreviewButton, Property::kCaption, texts::kPreviewStopCaption);
  Click();
  EXPECT_EQ(Caption(), texts::kPreviewCaption);
  EXPECT_FALSE(box_.Exists("webserver.exe"));
}

TEST_F(PreviewHandlerTest, TheStartupHelpersDoNotIncludeTheServer) {
  ASSERT_TRUE(WriteMissingEmbeddedFiles(box_.Platform()));
  EXPECT_TRUE(box_.Exists("pasco.exe"));
  EXPECT_TRUE(box_.Exists("cygwin1.dll"));
  EXPECT_FALSE(box_.Exists("webserver.exe"));
}

// Each instance ends only the server it started: a program with a window of the server's
// title, and another instance's webserver.exe, serve on through this one's stop and start.
TEST_F(PreviewHandlerTest, StopAndStartLeaveServersThisProgramDidNotStart) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  fs::copy_file(WEBSERVER_EXE, box_.Native("other-server"));
  testing::ServerProcess titled(box_.Native("other-server"), box_.path(),
                                {"DISPLAY=" + display.name()});
  const int titled_port = testing::PortOfAddress(titled.FirstLine());
  ASSERT_NE(titled_port, 0);
  ASSERT_TRUE(testing::WaitForWindowShown("webserver.exe"));
  ASSERT_EQ(FindWindowOwner("webserver.exe"), titled.pid());
  fs::create_directory(box_.Native("another"));
  fs::copy_file(WEBSERVER_EXE, box_.Native("another/webserver.exe"));
  testing::ServerProcess named(box_.Native("another/webserver.exe"), box_.Native("another"));
  const int named_port = testing::PortOfAddress(named.FirstLine());
  ASSERT_NE(named_port, 0);

  toolkit_.SetText(mw::kName, mw::kPreviewButton, Property::kCaption, texts::kPreviewStopCaption);
  Click();
  EXPECT_EQ(Caption(), texts::kPreviewCaption);
  const int ours = ClickAndReadAddress();
  ASSERT_NE(ours, 0);
  Click();
  EXPECT_TRUE(StopsAnswering(ours));
  EXPECT_FALSE(StopPreviewServer());
  for (int port : {titled_port, named_port}) {
    EXPECT_NE(testing::RawRequest(port, "/").status, 0) << "the server on " << port << " answers";
  }
  EXPECT_EQ(titled.WaitForExit(0), -1);
  EXPECT_EQ(named.WaitForExit(0), -1);
}

}  // namespace
}  // namespace lanzhou
