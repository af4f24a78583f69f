// The capture window's autopilot on the headless toolkit, with page loaders of a fake site: the
// status text, starting and stopping by the button, by a load the crawl did not start and by
// closing the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_window/capture_window.h"
#include "capture_window/capture_window_layout.h"
#include "crawl/autopilot.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/gbk.h"
#include "tests/crawl/fake_site.h"

namespace lanzhou {
namespace {

namespace cw = capture_window;
namespace mw = main_window;
using crawl::CrawlCounts;
using crawl::testing::FakeLoader;
using crawl::testing::FakePage;
using crawl::testing::FakeSite;

const AddressSource kAddressBox{std::string(mw::kName), std::string(mw::kAddressBox)};

TEST(AutopilotStatusTextTest, CountsInTheWindowsWords) {
  struct Case {
    CrawlCounts counts;
    const char* text;
  };
  const Case cases[] = {
      {{.done = 0, .queued = 0}, "自动浏览: 已打开 0 页，待打开 0 页"},
      {{.done = 3, .queued = 12}, "自动浏览: 已打开 3 页，待打开 12 页"},
      {{.done = 5000, .queued = 0, .failed = 2},
       "自动浏览: 已打开 5000 页，待打开 0 页，失败 2 页"},
      {{.done = 1, .queued = 1, .failed = 1, .current = "http://x/"},
       "自动浏览: 已打开 1 页，待打开 1 页，失败 1 页"},
  };
  for (const Case& c : cases) EXPECT_EQ(crawl::AutopilotStatusText(c.counts), c.text);
}

// Runs posted tasks on the toolkit's UI thread, in order, from a thread of its own: what the
// program's main loop does with them.
class UiPoster {
 public:
  explicit UiPoster(Toolkit& tk) : tk_(tk), thread_([this] { Serve(); }) {}
  ~UiPoster() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      tk_.InvokeAndWait(task);
      lock.lock();
    }
  }

  Toolkit& tk_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::thread thread_;
};

class CaptureWindowAutopilotTest : public ::testing::Test {
 protected:
  static constexpr const char* kStart = "http://www.site.test/";

  void SetUp() override {
    site_.Add(kStart, {.links = {"http://www.site.test/a.html", "http://www.site.test/b.html",
                                 "http://other.test/x.html"}});
    site_.Add("http://www.site.test/a.html", {.links = {"http://site.test/c.html#top"}});
    site_.Add("http://www.site.test/b.html", {.links = {kStart}});
    site_.Add("http://site.test/c.html", {});
    ASSERT_TRUE(tk_.LoadWindow(MainWindowLayout()));
  }

  AutopilotSeam Seam() {
    AutopilotSeam seam;
    seam.open_loader = [this]() -> std::unique_ptr<crawl::PageLoader> {
      ++loaders_opened_;
      return std::make_unique<FakeLoader>(site_);
    };
    seam.post = [this](std::function<void()> task) { poster_.Post(std::move(task)); };
    seam.obey_robots = false;
    return seam;
  }

  void LoadCaptureWindow(const AutopilotSeam& seam) {
    tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, kStart);
    BindCaptureWindowHandlers(tk_, kAddressBox, seam);
    ASSERT_TRUE(tk_.LoadWindow(CaptureWindowLayout()));
  }

  std::string Pane() { return Utf8FromGbk(tk_.GetPaneText(cw::kName, cw::kStatusBar, 1)); }
  bool Pressed() { return tk_.GetFlag(cw::kName, cw::kAutopilotButton, Property::kSelected); }
  void LoadStarted(const std::string& address) {
    EventArgs args;
    args.text = GbkFromUtf8(address);
    tk_.Raise(cw::kName, cw::kBrowser, Event::kLoadStarted, args);
  }

  // Waits (bounded) for a state of the window.
  bool WaitFor(const std::function<bool()>& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!state()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Waits until the tasks posted so far have run on the UI thread.
  bool PostedTasksRan() {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    poster_.Post([ran] { ran->store(true); });
    return WaitFor([&] { return ran->load(); });
  }
  std::string BrowserAddress() {
    return Utf8FromGbk(tk_.GetText(cw::kName, cw::kBrowser, Property::kAddress));
  }

  FakeSite site_;
  int loaders_opened_ = 0;
  HeadlessToolkit tk_;
  UiPoster poster_{tk_};  // ends before the toolkit
};

TEST_F(CaptureWindowAutopilotTest, PressedItWalksTheSiteHostAndReleasesItselfAtTheEnd) {
  site_.Add("http://www.site.test/b.html", {.links = {"http://www.site.test/gone.html"}});
  LoadCaptureWindow(Seam());
  EXPECT_FALSE(Pressed()) << "released at open";
  tk_.Click(cw::kName, cw::kAutopilotButton);
  ASSERT_TRUE(WaitFor([&] { return !Pressed(); })) << "released when the site is done";
  EXPECT_EQ(Pane(), "自动浏览: 已打开 4 页，待打开 0 页，失败 1 页");
  EXPECT_EQ(site_.Loads(), (std::vector<std::string>{
                               kStart, "http://www.site.test/a.html", "http://www.site.test/b.html",
                               "http://site.test/c.html", "http://www.site.test/gone.html"}))
      << "breadth first, the www. twin in scope, the other host never opened";
  EXPECT_EQ(loaders_opened_, 1);

  // The browser's status texts show again once the autopilot is done.
  tk_.Raise(cw::kName, cw::kBrowser, Event::kStatusTextChanged, {.text = "done"});
  EXPECT_EQ(Pane(), "done");
}

TEST_F(CaptureWindowAutopilotTest, WhileItRunsItsCountHoldsPaneOneWithTheStoreFailures) {
  site_.Add("http://www.site.test/a.html", {.held = true});
  LoadCaptureWindow(Seam());
  tk_.Click(cw::kName, cw::kAutopilotButton);
  ASSERT_TRUE(site_.WaitForLoads(2));
  ASSERT_TRUE(WaitFor([&] { return Pane() == "自动浏览: 已打开 1 页，待打开 1 页"; })) << Pane();
  tk_.Raise(cw::kName, cw::kBrowser, Event::kStatusTextChanged, {.text = "hover text"});
  EXPECT_EQ(Pane(), "自动浏览: 已打开 1 页，待打开 1 页");
  tk_.Raise(cw::kName, cw::kBrowser, Event::kCacheWriteFailed, {.text = "full"});
  EXPECT_EQ(Pane(), "full") << "a store failure shows as ever";
  site_.Release();
  ASSERT_TRUE(WaitFor([&] { return !Pressed(); }));
  EXPECT_EQ(Pane(), "自动浏览: 已打开 3 页，待打开 0 页  未能存入缓存的资源数:1");
}

// What stops it: the button pressed again, a load the crawl did not start (a link the user
// clicked), the window closing. Each cancels the page under way and opens nothing more; the
// user's load is handed the view, and is neither stopped nor made again.
TEST_F(CaptureWindowAutopilotTest, TheButtonAUsersLoadOrClosingStopsItAtOnce) {
  enum class How { kButton, kUsersLoad, kClose };
  for (How how : {How::kButton, How::kUsersLoad, How::kClose}) {
    SCOPED_TRACE(static_cast<int>(how));
    FakeSite site;
    site.Add(kStart, {.links = {"http://www.site.test/a.html", "http://www.site.test/b.html"}});
    site.Add("http://www.site.test/a.html", {.held = true});
    AutopilotSeam seam = Seam();
    FakeLoader* loader = nullptr;
    seam.open_loader = [&]() -> std::unique_ptr<crawl::PageLoader> {
      auto made = std::make_unique<FakeLoader>(site);
      loader = made.get();
      return made;
    };
    LoadCaptureWindow(seam);
    tk_.Click(cw::kName, cw::kAutopilotButton);
    ASSERT_TRUE(site.WaitForLoads(2));
    // The crawl's own load of the page it opens stops nothing.
    LoadStarted("http://WWW.site.test:80/a.html#x");
    EXPECT_TRUE(Pressed());
    const int cancels_before = loader->cancels();
    if (how == How::kButton) tk_.Click(cw::kName, cw::kAutopilotButton);
    if (how == How::kUsersLoad) LoadStarted("http://www.site.test/b.html");
    if (how == How::kClose) tk_.CloseWindow(cw::kName);
    // Stopping joins the crawl thread on the UI thread: the page under way was cancelled.
    EXPECT_GT(loader->cancels(), cancels_before);
    EXPECT_EQ(loader->handovers(), how == How::kUsersLoad ? 1 : 0);
    EXPECT_EQ(site.Loads().size(), 2U) << "no page opened after the stop";
    if (how == How::kUsersLoad) {
      ASSERT_TRUE(PostedTasksRan());
      EXPECT_EQ(BrowserAddress(), kStart) << "the window sends the view nowhere itself";
    }
    if (how != How::kClose) {
      EXPECT_FALSE(Pressed());
      tk_.CloseWindow(cw::kName);
    }
  }
}

// The engine's load-started event can still name the page shown while the view is asked for
// another: the address the navigation asked for decides.
TEST_F(CaptureWindowAutopilotTest, TheRequestedAddressDecidesWhoseLoadItIs) {
  site_.Add("http://www.site.test/a.html", {.held = true});
  std::string requested;
  AutopilotSeam seam = Seam();
  seam.requested_address = [&] { return requested; };
  LoadCaptureWindow(seam);
  tk_.Click(cw::kName, cw::kAutopilotButton);
  ASSERT_TRUE(site_.WaitForLoads(2));
  requested = "http://www.site.test/a.html";
  LoadStarted("http://www.site.test/");  // the page shown; the crawl asked for a.html
  EXPECT_TRUE(Pressed());
  requested = "http://www.site.test/mine.html";
  LoadStarted("http://www.site.test/a.html");  // the crawl's page is named, the user's asked
  EXPECT_FALSE(Pressed());
  ASSERT_TRUE(PostedTasksRan());
  EXPECT_EQ(BrowserAddress(), kStart) << "the user's navigation is left to go on by itself";
}

TEST_F(CaptureWindowAutopilotTest, PressedAgainAfterAStopItStartsAnewOnANewLoader) {
  site_.Add("http://www.site.test/a.html", {.held = true});
  LoadCaptureWindow(Seam());
  tk_.Click(cw::kName, cw::kAutopilotButton);
  ASSERT_TRUE(site_.WaitForLoads(2));
  tk_.Click(cw::kName, cw::kAutopilotButton);
  EXPECT_FALSE(Pressed());
  site_.Release();
  tk_.Click(cw::kName, cw::kAutopilotButton);
  ASSERT_TRUE(WaitFor([&] { return !Pressed(); }));
  EXPECT_EQ(Pane(), "自动浏览: 已打开 3 页，待打开 0 页") << "the start, a and b, all anew";
  EXPECT_EQ(loaders_opened_, 2);
}

// The robots.txt rule of the crawl holds for the autopilot: a file that cannot be read (5xx)
// forbids the whole site, a missing one (404) allows it all.
TEST_F(CaptureWindowAutopilotTest, AnUnreadableRobotsTxtLeavesTheSiteUnopened) {
  struct RobotsCase {
    int status;
    size_t loads;
  };
  for (const RobotsCase& c : {RobotsCase{500, 0}, RobotsCase{404, 4}}) {
    SCOPED_TRACE(c.status);
    FakeSite site;
    site.Add(kStart, {.links = {"http://www.site.test/a.html"}});
    site.Add("http://www.site.test/a.html", {.links = {"http://site.test/c.html"}});
    site.Add("http://site.test/c.html", {.links = {"http://site.test/d.html"}});
    site.Add("http://site.test/d.html", {});
    AutopilotSeam seam = Seam();
    seam.open_loader = [&site]() -> std::unique_ptr<crawl::PageLoader> {
      return std::make_unique<FakeLoader>(site);
    };
    seam.obey_robots = true;
    std::vector<std::string> asked;
    seam.fetch_robots = [&asked, &c](const std::string& address) {
      asked.push_back(address);
      return crawl::RobotsAnswer{
          .status = c.status, .complete = true, .body = "User-agent: *\nAllow: /\n"};
    };
    LoadCaptureWindow(seam);
    tk_.Click(cw::kName, cw::kAutopilotButton);
    ASSERT_TRUE(WaitFor([&] { return !Pressed(); }));
    EXPECT_EQ(site.Loads().size(), c.loads);
    EXPECT_EQ(asked.front(), "http://www.site.test/robots.txt");
    tk_.CloseWindow(cw::kName);
  }
}

// Without a loader (no engine, or a window shown without the autopilot) the button pops back
// out and the window is as before.
TEST_F(CaptureWindowAutopilotTest, WithoutALoaderTheButtonReleasesItself) {
  AutopilotSeam none_made = Seam();
  none_made.open_loader = [] { return std::unique_ptr<crawl::PageLoader>(); };
  for (const AutopilotSeam& seam : {AutopilotSeam{}, none_made}) {
    LoadCaptureWindow(seam);
    tk_.Click(cw::kName, cw::kAutopilotButton);
    EXPECT_FALSE(Pressed());
    EXPECT_EQ(Pane(), "就绪");
    LoadStarted("http://www.site.test/b.html");
    tk_.Raise(cw::kName, cw::kBrowser, Event::kStatusTextChanged, {.text = "shown"});
    EXPECT_EQ(Pane(), "shown");
    tk_.CloseWindow(cw::kName);
  }
  EXPECT_TRUE(site_.Loads().empty());
}

}  // namespace
}  // namespace lanzhou
