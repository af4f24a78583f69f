// A whole capture driven through the main window's handlers on the headless toolkit: the real
// cache-clearing command, capture window, worker thread, dumper and capture run, in a scratch
// run directory whose temporary folder's parent holds the browser cache.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_window/capture_window_layout.h"
#include "frame/browser_cache_hold.h"
#include "frame/capture_worker.h"
#include "frame/main_window_controls.h"
#include "frame/main_window_lifecycle.h"
#include "platform/toolkit/headless_toolkit.h"
#include "platform/urlcache/cache_location.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/cache_paths.h"
#include "runtime/file_lock.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"
#include "runtime/temporary_folder.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_until.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
namespace mw = main_window;
using testing::Sandbox;

// Writes one cached page where CacheLocation() points, which the fixture's TMP places in the
// sandbox. ASSERT_ only returns from this helper, so the caller carries on after a failure.
void Cache(const std::string& address, const std::string& body) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(CacheLocation(), &status);
  ASSERT_TRUE(writer) << status.message;
  CachedResponse response;
  response.headers = {{"Content-Type", "text/html"}};
  response.body = body;
  ASSERT_TRUE(writer->AddUrl(address, response, nullptr).ok());
}

class CaptureFlowTest : public ::testing::Test {
 protected:
  // Saves the working directory, TMP and the run directory, then points all three into the
  // sandbox. TMP goes to tp/Temp so the browser cache lies in tp; the run and current directories
  // go to run. The destructor restores all three.
  CaptureFlowTest() : worker_(tk_) {
    old_cwd_ = fs::current_path();
    if (const char* tmp = getenv("TMP")) old_tmp_ = tmp;
    old_run_directory_ = RunDirectory();
    sandbox_.Write("tp/Temp/.keep", "");
    sandbox_.Write("run/.keep", "");
    setenv("TMP", sandbox_.Native("tp/Temp").c_str(), 1);
    // The run directory is given in backslash form.
    SetRunDirectory(sandbox_.Platform() + "\\run");
    fs::current_path(sandbox_.Native("run"));

    // The program's real actions, except that two are replaced so the test neither stops other
    // programs' servers nor opens a folder.
    actions_ = ProgramActions(tk_, worker_);
    // Other programs' preview servers are none of this test's business.
    actions_.stop_preview_server = [] {};
    actions_.open_site_folder = [this] { ++folders_opened_; };
    tk_.SetObserver([this](const PropertyChange& change) { Observe(change); });
    // Every message box is recorded as UTF-8 and answered without a user.
    tk_.SetMessageAnswerer([this](const Text& text) { messages_.push_back(Utf8FromGbk(text)); });
  }
  ~CaptureFlowTest() override {
    fs::current_path(old_cwd_);
    old_tmp_.empty() ? unsetenv("TMP") : setenv("TMP", old_tmp_.c_str(), 1);
    SetRunDirectory(old_run_directory_);
  }

  // Button and panel changes, in order; the run's end is the log panel being shown.
  void Observe(const PropertyChange& change) {
    // Keeps only the main window's caption, disabled and visible changes. Label changes and
    // changes to the window itself (empty control name) are dropped, so the expected list holds
    // just buttons and panels.
    if (change.window != mw::kName) return;
    std::string what = change.control + " ";
    if (change.property == Property::kCaption) {
      what += Utf8FromGbk(change.text);
    } else if (change.property == Property::kDisabled) {
      what += change.value ? "disabled" : "enabled";
    } else if (change.property == Property::kVisible) {
      what += change.value ? "shown" : "hidden";
    } else {
      return;
    }
    if (change.control == mw::kDescriptionLabel || change.control == mw::kContactLabel ||
        change.control.empty()) {
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(what);
    // The log panel becoming visible marks a run's end; this may run on the worker's thread, hence
    // the lock before waking the waiting test.
    if (change.control == mw::kLogPanel && change.value) {
      run_ended_ = true;
      ended_.notify_all();
    }
  }

  // Gives false after 120 seconds without the end. run_ended_ is never reset, so a second wait
  // returns at once.
  bool WaitForRunEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::seconds(120), [this] { return run_ended_; });
  }

  Sandbox sandbox_;
  HeadlessToolkit tk_;
  MemoryModule module_;
  CaptureWorker worker_;
  FrameActions actions_;
  std::vector<std::string> messages_;
  int folders_opened_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool run_ended_ = false;
  std::vector<std::string> states_;

 private:
  fs::path old_cwd_;
  std::string old_tmp_;
  Text old_run_directory_;
};

TEST_F(CaptureFlowTest, AWholeCaptureFromStartToOpenFolder) {
  // Left in the cache from before: the Start handler clears it.
  Cache("http://www.example.com/old.htm", "old");
  // The user's browsing while the capture window is open, then the window is closed.
  actions_.show_capture_window = [this, show = actions_.show_capture_window] {
    std::thread user([this] {
      while (!tk_.IsLoaded(capture_window::kName)) std::this_thread::yield();
      // The browser opens the address as the Start handler completed it.
      EXPECT_EQ(tk_.GetText(capture_window::kName, capture_window::kBrowser, Property::kAddress),
                "http://www.example.com");
      Cache("http://www.example.com/index.htm", "<a href=\"http://www.example.com/a/b.htm\">b</a>");
      Cache("http://www.example.com/a/b.htm", "page b");
      tk_.CloseWindow(capture_window::kName);
    });
    show();
    user.join();
  };
  // The startup blocks put the dumper in the run directory, which the next assertion checks.
  ASSERT_TRUE(LoadMainWindow(tk_, module_, worker_, actions_, ProgramStartupBlocks()));
  ASSERT_TRUE(sandbox_.Exists("run/pasco.exe"));
  tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, "www.Example.com");
  tk_.Click(mw::kName, mw::kStartButton);
  ASSERT_TRUE(WaitForRunEnd());

  // Exactly one message is shown, the one about adding http.
  EXPECT_EQ(messages_, std::vector<std::string>{Utf8FromGbk(texts::kAddedHttp)});
  const std::vector<std::string> expected = {
      "按钮1 disabled",   "按钮1 正在清除缓存..", "按钮1 正在获取..",
      "按钮1 正在保存..", "按钮1 执行完毕..",     "按钮3 enabled",
      "按钮1 disabled",   "按钮2 enabled",        "外形框1 shown"};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(states_, expected);
    states_.clear();
  }
  // The absolute link to the same host is saved as a root-relative path.
  EXPECT_EQ(sandbox_.Read("run/WWW/index.htm"), "<a href=\"/a/b.htm\">b</a>");
  EXPECT_EQ(sandbox_.Read("run/WWW/a/b.htm"), "page b");
  EXPECT_FALSE(sandbox_.Exists("run/WWW/old.htm")) << "the cache was cleared before browsing";
  Text log = tk_.GetText(mw::kName, mw::kLogBox, Property::kText);
  EXPECT_NE(log.find(texts::kSuccess), std::string::npos) << Utf8FromGbk(log);

  // Open-folder goes through the replaced action and turns Start back on with the done caption.
  tk_.Click(mw::kName, mw::kOpenFolderButton);
  EXPECT_EQ(folders_opened_, 1);
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kRunDone);

  tk_.Click(mw::kName, mw::kCloseLogButton);
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
  // Closing the main window removes the dumper files from the run directory.
  tk_.CloseWindow(mw::kName);
  EXPECT_FALSE(sandbox_.Exists("run/pasco.exe"));
  EXPECT_FALSE(sandbox_.Exists("run/cygwin1.dll"));
}

// Another instance's capture holds the shared browser cache: Start says so and touches
// nothing (no cache cleared, no capture window, no run, Start as it was). Once that capture
// has read the cache, Start works, and holds the cache itself until its run has read it.
TEST_F(CaptureFlowTest, AStartWhileAnotherCaptureHoldsTheCacheSaysSoAndTouchesNothing) {
  // A page that must survive the refused Start.
  Cache("http://www.example.com/kept.htm", "another instance's page");
  // The cache lock file, derived from the same temporary folder the program uses.
  const std::string lock_path =
      BrowserCacheLockPath(CacheBesideTemporaryFolder(SpecialFolder(kTemporaryFolder)));
  // Tries to take the lock exclusively; busy() means someone else holds it.
  auto held_elsewhere = [&] { return FileLock(lock_path, FileLock::Kind::kExclusive).busy(); };
  int windows_shown = 0;
  bool held_while_shown = false;
  // Records whether the cache lock was held while the capture window was being shown.
  actions_.show_capture_window = [&] {
    ++windows_shown;
    held_while_shown = held_elsewhere();
  };
  ASSERT_TRUE(LoadMainWindow(tk_, module_, worker_, actions_, ProgramStartupBlocks()));
  // Held here the way another instance's capture would hold it, so the first Start finds the cache
  // busy.
  auto other = std::make_unique<FileLock>(lock_path, FileLock::Kind::kExclusive);
  ASSERT_TRUE(other->held());
  tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, "http://www.example.com/");
  tk_.Click(mw::kName, mw::kStartButton);
  EXPECT_EQ(messages_, std::vector<std::string>{Utf8FromGbk(texts::kCacheBusy)});
  EXPECT_EQ(windows_shown, 0);
  EXPECT_TRUE(fs::exists(CacheLocation() / "index.dat")) << "the other capture's cache stays";
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kStartCaption);
  EXPECT_FALSE(worker_.Working());

  // Dropping the lock frees the cache, so the next Start goes ahead.
  other.reset();
  messages_.clear();
  tk_.Click(mw::kName, mw::kStartButton);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(windows_shown, 1);
  EXPECT_TRUE(held_while_shown);
  EXPECT_FALSE(fs::exists(CacheLocation() / "index.dat")) << "this Start cleared the cache";
  // The run gives up the lock once it has read the cache, which may happen after the log panel
  // shows, hence the wait.
  EXPECT_TRUE(testing::WaitUntil([&] { return !held_elsewhere(); }));
  tk_.CloseWindow(mw::kName);
}

}  // namespace
}  // namespace lanzhou
