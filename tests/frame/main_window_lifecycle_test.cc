/*
 * Tests what LoadMainWindow sets up when the main window is created and what it removes when the
 * window closes, inside a sandbox that serves as the run directory. The fixture points the run
 * directory at the sandbox for each test and restores it afterwards. It replaces the server stop
 * with a recorder that notes the count, which helper files stand at that moment and the time, and
 * makes every other outside step do nothing. Present() turns the helper files that exist into one
 * comparable string, and closing the toolkit window drives the teardown.
 */
#include "frame/main_window_lifecycle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "data/embedded_files.h"
#include "data/packed_text_sources.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/files.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::Sandbox;

// Gives an empty string when no embedded file has this name, so a missing entry shows up as a
// failed comparison instead of a null dereference.
std::string EmbeddedContent(std::string_view name) {
  const EmbeddedFile* file = FindEmbeddedFile(name);
  return file ? std::string(file->bytes.begin(), file->bytes.end()) : std::string();
}

// The main window loaded with the program's blocks, in a scratch run directory; the outside
// steps are recorded instead of being done.
class MainWindowLifecycleTest : public ::testing::Test {
 protected:
  // worker_ takes tk_ by reference; tk_ is declared before worker_, so it is built first.
  MainWindowLifecycleTest() : worker_(tk_) {
    old_run_directory_ = RunDirectory();
    // The window writes and removes its helpers in the run directory, so pointing it at the
    // sandbox keeps the tests off the real folder.
    SetRunDirectory(sandbox_.Platform());
    actions_.stop_preview_server = [this] {
      ++servers_stopped_;
      // Saving the surviving helper files at stop time lets a test check what was already removed
      // before the server was told to stop.
      helpers_left_when_stopping_ = Present();
      stopped_at_ = std::chrono::steady_clock::now();
    };
    // These steps are set to do nothing, so a test sees only the server stop among the outside
    // steps.
    for (auto* action : {&actions_.clear_browser_cache, &actions_.show_capture_window,
                         &actions_.start_capture_run, &actions_.open_site_folder}) {
      *action = [] {};
    }
  }
  // Restores the run directory so tests that run later see the process's own.
  ~MainWindowLifecycleTest() override { SetRunDirectory(old_run_directory_); }

  bool Load() { return LoadMainWindow(tk_, module_, worker_, actions_, ProgramStartupBlocks()); }

  // Which of the three helper files stand in the run directory.
  std::string Present() {
    std::string present;
    // The order is fixed, so the string is predictable: with only cygwin1.dll and webserver.exe
    // present, the result is "cygwin1.dll webserver.exe".
    for (const char* name : {"pasco.exe", "cygwin1.dll", "webserver.exe"}) {
      if (sandbox_.Exists(name)) present += std::string(present.empty() ? "" : " ") + name;
    }
    return present;
  }

  Sandbox sandbox_;
  HeadlessToolkit tk_;
  MemoryModule module_;
  CaptureWorker worker_;
  FrameActions actions_;
  int servers_stopped_ = 0;
  std::string helpers_left_when_stopping_;
  std::chrono::steady_clock::time_point stopped_at_;

 private:
  Text old_run_directory_;
};

// In the first case no helper exists, so the embedded copy is written; in the second an unrelated
// file of that name is already present and must be kept byte for byte. Both are removed at close.
TEST_F(MainWindowLifecycleTest, CreatedWritesTheMissingHelpersAndKeepsAnExistingOne) {
  struct {
    const char* existing;
    std::string pasco;
  } cases[] = {
      {nullptr, EmbeddedContent("pasco.exe")},
      {"pasco.exe", "a dumper of other content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing ? c.existing : "none");
    // The sandbox carries over between iterations; the close at the end of each pass empties it,
    // so the second case starts from a clean folder.
    if (c.existing) sandbox_.Write(c.existing, c.pasco);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Present(), "pasco.exe cygwin1.dll");
    EXPECT_EQ(sandbox_.Read("pasco.exe"), c.pasco);
    EXPECT_EQ(sandbox_.Read("cygwin1.dll"), EmbeddedContent("cygwin1.dll"));
    tk_.CloseWindow(mw::kName);
    EXPECT_EQ(Present(), "") << "both are removed at close, also the one found at start";
  }
}

// The unpacked texts land in the description label, contact label, window caption and browser
// address, and three controls must sit at fixed left and top values after load.
TEST_F(MainWindowLifecycleTest, CreatedUnpacksTheTextsIntoTheWindowAndAppliesTheSkin) {
  ASSERT_TRUE(Load());
  const auto sources = PackedTextSources();
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kDescriptionLabel, Property::kCaption), sources[0]);
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kContactLabel, Property::kCaption), texts::kContactNote);
  EXPECT_EQ(tk_.GetText(mw::kName, kWindowItself, Property::kCaption), texts::kAppTitle);
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kBrowser, Property::kAddress), "about:blank");
  struct {
    std::string_view control;
    int left, top;
  } places[] = {{mw::kDescriptionLabel, 8, 18},
                {mw::kDescriptionGroup, 16, 12},
                {mw::kContactLabel, 24, 283}};
  for (const auto& p : places) {
    EXPECT_EQ(tk_.GetPosition(mw::kName, p.control, Property::kLeft), p.left) << p.control;
    EXPECT_EQ(tk_.GetPosition(mw::kName, p.control, Property::kTop), p.top) << p.control;
  }
  // The module must still hold its handle after load, and the skin export must be found in it.
  EXPECT_NE(module_.handle(), nullptr) << "the skin library stays loaded";
  EXPECT_NE(module_.FindExport(texts::kSkinExport), nullptr);
}

// webserver.exe is written after load so that it exists at close. At the stop only that file is
// left, which shows the other helpers go first, and the server file goes last.
TEST_F(MainWindowLifecycleTest, WillBeDestroyedRemovesTheHelpersAndTheServerAfterStoppingIt) {
  ASSERT_TRUE(Load());
  sandbox_.Write("webserver.exe", "server");
  tk_.CloseWindow(mw::kName);
  auto closed_at = std::chrono::steady_clock::now();
  EXPECT_EQ(servers_stopped_, 1);
  EXPECT_EQ(helpers_left_when_stopping_, "webserver.exe");
  // The close returned at least 500 ms after the stop action ran, which shows the window waits
  // between the stop and the removal.
  EXPECT_GE(closed_at - stopped_at_, std::chrono::milliseconds(500))
      << "the server is given half a second to end before its file goes";
  EXPECT_EQ(Present(), "");
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.path())) << "the folder is left as it was found";
}

// Two instances of one folder: the one that quits first stops only its own server and leaves
// the helpers to the other; the last to quit removes them.
TEST_F(MainWindowLifecycleTest, HelpersStayWhileAnotherInstanceOfTheFolderRuns) {
  // A second window loads from the same run directory with its own toolkit, module and worker. Its
  // actions are copied from this fixture's, with only the server stop replaced so the two stops
  // can be counted apart.
  ASSERT_TRUE(Load());
  HeadlessToolkit other_tk;
  MemoryModule other_module;
  CaptureWorker other_worker(other_tk);
  FrameActions other_actions = actions_;
  int other_servers_stopped = 0;
  other_actions.stop_preview_server = [&] { ++other_servers_stopped; };
  ASSERT_TRUE(
      LoadMainWindow(other_tk, other_module, other_worker, other_actions, ProgramStartupBlocks()));
  sandbox_.Write("webserver.exe", "server");
  other_tk.CloseWindow(mw::kName);
  EXPECT_EQ(other_servers_stopped, 1);
  EXPECT_EQ(servers_stopped_, 0);
  // After the first close all three files remain, because the other window is still open.
  EXPECT_EQ(Present(), "pasco.exe cygwin1.dll webserver.exe");
  tk_.CloseWindow(mw::kName);
  EXPECT_EQ(servers_stopped_, 1);
  EXPECT_EQ(Present(), "");
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.path()));
}

// What a transfer cut off by the end of an earlier session left beside the site folder goes
// at the start; the site folder stays.
TEST_F(MainWindowLifecycleTest, CreatedSweepsAnInterruptedTransfer) {
  // The leftover name ends in this process's id; for process 1234 it is "WWW~lanzhou-new-1234".
  const std::string leftover = "WWW~lanzhou-new-" + std::to_string(getpid());
  sandbox_.Write(leftover + "/half.htm", "half");
  sandbox_.Write("WWW/index.htm", "the site");
  ASSERT_TRUE(Load());
  EXPECT_FALSE(sandbox_.Exists(leftover));
  EXPECT_EQ(sandbox_.Read("WWW/index.htm"), "the site");
}

// The helpers are deleted behind the window's back before the close, so the close finds nothing to
// remove and must show no message.
TEST_F(MainWindowLifecycleTest, ClosingWithNothingToRemoveReportsNothing) {
  ASSERT_TRUE(Load());
  sandbox_.Write("pasco.exe", "");
  // Platform() gives the run directory in the program's own path form, so the file name is joined
  // with a backslash.
  RemoveFile(sandbox_.Platform() + "\\pasco.exe");
  RemoveFile(sandbox_.Platform() + "\\cygwin1.dll");
  tk_.CloseWindow(mw::kName);
  EXPECT_EQ(Present(), "");
  EXPECT_TRUE(tk_.Messages().empty());
}

}  // namespace
}  // namespace lanzhou
