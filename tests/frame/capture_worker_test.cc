#include "frame/capture_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using namespace std::chrono_literals;

// A flag one thread raises and another waits for.
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return raised_; });
  }
  bool raised() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

TEST(CaptureWorkerTest, ARunWorksOnItsOwnThreadThroughTheWindow) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  Signal done;
  std::thread::id run_thread;
  CaptureWorker worker(tk, [&](CaptureControls& controls, CaptureRunWindow& window) {
    run_thread = std::this_thread::get_id();
    controls.AppendLog(window.Address() + "\r\n");
    window.SetStartCaption(texts::kRunDone);
    window.SetLogPanelVisible(true);
    done.Raise();
  });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(done.WaitFor(60s));
  EXPECT_NE(run_thread, std::this_thread::get_id());
  EXPECT_EQ(tk.GetText(mw::kName, mw::kLogBox, Property::kText), texts::kDefaultAddress + "\r\n");
  EXPECT_EQ(tk.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kRunDone);
  EXPECT_TRUE(tk.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
}

// Closing the main window while a run works must not end the program through the runtime error
// (a window that is not loaded): the run stops where it next reaches for the window.
TEST(CaptureWorkerTest, ARunStopsForGoodOnceTheWindowIsClosing) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  Signal started, release, reached_window, went_on;
  CaptureWorker worker(tk, [&](CaptureControls& controls, CaptureRunWindow&) {
    controls.AppendLog("first\r\n");
    started.Raise();
    release.WaitFor(600s);
    reached_window.Raise();
    controls.AppendLog("second\r\n");
    went_on.Raise();
  });
  tk.Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed,
          [&](const EventArgs&) { worker.WindowClosing(); });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(started.WaitFor(60s));
  tk.CloseWindow(mw::kName);
  ASSERT_FALSE(tk.IsLoaded(mw::kName));
  release.Raise();
  ASSERT_TRUE(reached_window.WaitFor(60s));
  // Had the run gone on, it would have addressed the closed window and ended this process.
  EXPECT_FALSE(went_on.WaitFor(1500ms));
}

}  // namespace
}  // namespace lanzhou
