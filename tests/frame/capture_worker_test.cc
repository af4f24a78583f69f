// The capture worker: runs on threads it owns, reaching the main window through the toolkit,
// and the close of the main window, which stops every run and joins it, however the run is
// held, before the window goes.
#include "frame/capture_worker.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/file_lock.h"
#include "runtime/http.h"
#include "runtime/system_texts.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using namespace std::chrono_literals;
using testing::Sandbox;
using testing::TestServer;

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
  bool stop_was_set = true;
  CaptureWorker worker(
      tk, [&](CaptureControls& controls, CaptureRunWindow& window, const std::atomic<bool>& stop) {
        run_thread = std::this_thread::get_id();
        stop_was_set = stop;
        controls.AppendLog(window.Address() + "\r\n");
        window.SetStartCaption(texts::kRunDone);
        window.SetLogPanelVisible(true);
        done.Raise();
      });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(done.WaitFor(60s));
  EXPECT_NE(run_thread, std::this_thread::get_id());
  EXPECT_FALSE(stop_was_set);
  EXPECT_EQ(tk.GetText(mw::kName, mw::kLogBox, Property::kText), texts::kDefaultAddress + "\r\n");
  EXPECT_EQ(tk.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kRunDone);
  EXPECT_TRUE(tk.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
}

// One run at a time: while a run works, Working() says so and Start starts nothing. The hold
// on the browser cache that a run gets goes once the run has read the cache, or when the run
// ends if it never says so.
TEST(CaptureWorkerTest, OneRunAtATimeAndItsCacheHoldGoesOnceTheCacheIsRead) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  Sandbox box;
  const std::string lock_path = box.Native("cache.lock");
  auto cache_is_held = [&] { return FileLock(lock_path, FileLock::Kind::kExclusive).busy(); };
  for (bool says_read : {true, false}) {
    SCOPED_TRACE(says_read ? "the run says it read the cache" : "the run ends without a word");
    Signal entered, go_on, read, may_end;
    CaptureWorker worker(tk,
                         [&](CaptureControls&, CaptureRunWindow& window, const std::atomic<bool>&) {
                           entered.Raise();
                           go_on.WaitFor(60s);
                           if (says_read) window.BrowserCacheRead();
                           read.Raise();
                           may_end.WaitFor(60s);
                         });
    auto hold = std::make_unique<FileLock>(lock_path, FileLock::Kind::kExclusive);
    ASSERT_TRUE(hold->held());
    ASSERT_TRUE(worker.Start(std::move(hold)));
    ASSERT_TRUE(entered.WaitFor(60s));
    EXPECT_TRUE(worker.Working());
    EXPECT_FALSE(worker.Start()) << "a second run never starts while one works";
    EXPECT_TRUE(cache_is_held());
    go_on.Raise();
    ASSERT_TRUE(read.WaitFor(60s));
    EXPECT_EQ(cache_is_held(), !says_read);
    may_end.Raise();
    EXPECT_TRUE(testing::WaitUntil([&] { return !worker.Working(); }));
    EXPECT_FALSE(cache_is_held());
  }
}

// A run counts as working until it shows the log panel, its last act on the window at every
// end: Open-folder right after the panel shows may turn Start on, even before the run's
// thread has returned.
TEST(CaptureWorkerTest, ARunThatShowedItsEndNoLongerWorks) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  Signal shown, may_return;
  CaptureWorker worker(tk,
                       [&](CaptureControls&, CaptureRunWindow& window, const std::atomic<bool>&) {
                         window.SetLogPanelVisible(true);
                         shown.Raise();
                         may_return.WaitFor(60s);
                       });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(shown.WaitFor(60s));
  EXPECT_FALSE(worker.Working());
  may_return.Raise();
}

// What a run does after showing its end (the check of its copy) stops when the next run
// starts, and the next run starts with no stop of its own.
TEST(CaptureWorkerTest, ANewRunStopsTheEarlierRunsCheck) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  Signal first_shown, first_stopped, second_ran;
  std::atomic<int> runs{0};
  bool second_saw_stop = true;
  CaptureWorker worker(
      tk, [&](CaptureControls&, CaptureRunWindow& window, const std::atomic<bool>& stop) {
        if (runs++ == 0) {
          window.SetLogPanelVisible(true);
          first_shown.Raise();
          for (auto limit = std::chrono::steady_clock::now() + 60s;
               !stop && std::chrono::steady_clock::now() < limit;) {
            std::this_thread::sleep_for(1ms);
          }
          if (stop) first_stopped.Raise();
        } else {
          second_saw_stop = stop;
          second_ran.Raise();
        }
      });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(first_shown.WaitFor(60s));
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(first_stopped.WaitFor(60s));
  ASSERT_TRUE(second_ran.WaitFor(60s));
  EXPECT_FALSE(second_saw_stop);
}

// What a run saw once the window had closed.
struct AfterClose {
  std::atomic<bool> returned{false};
  Text address = "not read";
  bool save_all = true;
};

// The main window with its will-be-destroyed handler calling WindowClosing, as the program
// binds it.
class CaptureWorkerCloseTest : public ::testing::Test {
 protected:
  CaptureWorkerCloseTest() {
    EXPECT_TRUE(tk_.LoadWindow(MainWindowLayout()));
    tk_.SetText(mw::kName, mw::kLogBox, Property::kText, {});
  }

  void BindClose(CaptureWorker& worker) {
    tk_.Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed,
             [&worker](const EventArgs&) { worker.WindowClosing(); });
  }

  // The run's last calls, after the stop: none may reach the closed window (which would end
  // this process through the runtime error), and reads give empty values.
  static void TouchTheWindow(CaptureControls& controls, CaptureRunWindow& window,
                             AfterClose& after) {
    controls.AppendLog("after the close\r\n");
    window.SetStartCaption(texts::kRunDone);
    window.SetLogPanelVisible(true);
    after.address = window.Address();
    after.save_all = controls.SaveAll();
    after.returned = true;
  }

  Sandbox box_;
  TestServer server_;
  HeadlessToolkit tk_;
};

// The server holds the response: the run waits inside its download until the close asks it
// to stop; CloseWindow returns only once the run has returned.
TEST_F(CaptureWorkerCloseTest, ClosingTheWindowEndsARunHeldInAStalledDownload) {
  server_.ServeHeld("/held.htm", "never sent");
  AfterClose after;
  DownloadResult download = DownloadResult::kComplete;
  const std::string file = box_.Native("held.htm");
  CaptureWorker worker(
      tk_, [&](CaptureControls& controls, CaptureRunWindow& window, const std::atomic<bool>& stop) {
        controls.AppendLog("fetching\r\n");
        download = HttpGetToFile(server_.Address("/held.htm"), file, 1 << 20, &stop);
        TouchTheWindow(controls, window, after);
      });
  BindClose(worker);
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(server_.WaitForRequests("/held.htm", 1));
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kLogBox, Property::kText), "fetching\r\n");

  tk_.CloseWindow(mw::kName);
  EXPECT_FALSE(tk_.IsLoaded(mw::kName));
  EXPECT_TRUE(after.returned) << "the close returns once the run has ended";
  EXPECT_EQ(download, DownloadResult::kStopped);
  EXPECT_EQ(after.address, "");
  EXPECT_FALSE(after.save_all);
  EXPECT_FALSE(worker.Start()) << "no run starts once the window is closing";
}

// The close finds the run waiting for the UI thread inside a call to the window: the handler
// lets the run make its call and waits until that call is pending on the UI thread's context
// before it closes. The close serves that call (which then does nothing) instead of waiting
// for the run for ever.
TEST_F(CaptureWorkerCloseTest, ClosingTheWindowServesTheCallARunIsWaitingIn) {
  AfterClose after;
  Signal started, call;
  CaptureWorker worker(
      tk_, [&](CaptureControls& controls, CaptureRunWindow& window, const std::atomic<bool>&) {
        started.Raise();
        call.WaitFor(600s);
        window.SetStartCaption(texts::kFetching);
        TouchTheWindow(controls, window, after);
      });
  tk_.Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    GMainContext* ui = g_main_context_get_thread_default();
    call.Raise();
    while (!g_main_context_pending(ui)) std::this_thread::yield();
    worker.WindowClosing();
  });
  std::atomic<int> captions_set{0};
  tk_.SetObserver([&](const PropertyChange& change) {
    if (change.property == Property::kCaption) ++captions_set;
  });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(started.WaitFor(60s));

  tk_.CloseWindow(mw::kName);
  EXPECT_TRUE(after.returned);
  EXPECT_EQ(after.address, "");
  EXPECT_EQ(captions_set, 0) << "the call served during the close did nothing";
}

// A worker that goes (the program's end) stops and joins the runs it still has.
TEST_F(CaptureWorkerCloseTest, AWorkerThatGoesJoinsItsRuns) {
  Signal started;
  std::atomic<bool> saw_stop{false};
  {
    CaptureWorker worker(tk_,
                         [&](CaptureControls&, CaptureRunWindow&, const std::atomic<bool>& stop) {
                           started.Raise();
                           while (!stop) std::this_thread::yield();
                           saw_stop = true;
                         });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(started.WaitFor(60s));
  }
  EXPECT_TRUE(saw_stop);
  EXPECT_TRUE(tk_.IsLoaded(mw::kName));
}

}  // namespace
}  // namespace lanzhou
