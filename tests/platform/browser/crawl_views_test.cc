// The crawl's browser views against a site of the test's own: what a page makes the view load
// and record once the page behaviours have run, the links of the rendered document, the
// outcome of pages that fail, never end or are cancelled, the script world the site cannot
// reach, and the session the views share. Each Load runs on a crawl thread of the test while
// the test's thread serves the main loop, as in the program.
#include "platform/browser/crawl_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/engine_folder.h"
#include "tests/platform/browser/browser_window.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/crawl_site.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using crawl::PageOutcome;
using crawl::PageResult;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::CrawlSite;
using testing::RecordsOf;
using testing::RunUntil;

// Loads on a thread of its own, as a crawl thread does, while this thread serves the main loop.
PageResult LoadOnCrawlThread(crawl::PageLoader& loader, const std::string& address,
                             milliseconds limit = seconds(40)) {
  std::optional<PageResult> result;
  std::atomic<bool> done{false};
  std::thread crawl_thread([&] {
    result = loader.Load(address, limit);
    done = true;
  });
  const bool ended = RunUntil([&] { return done.load(); }, 180);
  crawl_thread.join();  // the loader's own bound ends it even when the wait above gave up
  EXPECT_TRUE(ended) << address;
  return *result;
}

std::vector<std::string> Paths(const CrawlSite& site, const std::vector<std::string>& links) {
  std::vector<std::string> paths;
  const std::string origin = site.Address("");
  for (const std::string& link : links) {
    paths.push_back(link.rfind(origin, 0) == 0 ? link.substr(origin.size()) : link);
  }
  return paths;
}

class CrawlViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::KeepBrowserInSandbox(env, box);
    cache = box.Native("cache");
    CrawlViews::Options options;
    options.cache_folder = cache;
    options.views = 2;  // with the timing a crawl has
    std::string reason;
    views = CrawlViews::Open(options, &reason);
    ASSERT_TRUE(views) << reason;
  }

  testing::Sandbox box;
  testing::ScopedEnv env;
  CrawlSite site;
  fs::path cache;
  std::unique_ptr<CrawlViews> views;
};

TEST_F(CrawlViewsTest, AScriptedPageLoadsAndRecordsEverythingAReaderWouldSee) {
  const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address("/scripted.htm"));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.final_address, site.Address("/scripted.htm"));
  // Document order, each once, absolute; mailto: and javascript: are no pages.
  EXPECT_EQ(Paths(site, page.links), CrawlSite::ScriptedLinks());
  views->FinishStores();
  for (const std::string& path : CrawlSite::ScriptedResources()) {
    EXPECT_GE(site.server().Requests(path), 1) << path;
    EXPECT_EQ(RecordsOf(cache, site.Address(path)), 1u) << path;
  }
  EXPECT_EQ(views->stores_failed(), 0u);
}

TEST_F(CrawlViewsTest, PaginationIsFollowedBothWaysAndRedirectsToTheirTarget) {
  const struct {
    const char* path;
    const char* final_path;
    std::vector<std::string> links;
  } cases[] = {
      {"/page1.htm", "/page1.htm", {"/page2.htm"}},
      {"/page2.htm", "/page2.htm", {"/page1.htm", "/page3.htm"}},
      {"/page3.htm", "/page3.htm", {"/page2.htm"}},
      {"/moved.htm", "/page3.htm", {"/page2.htm"}},
  };
  for (const auto& c : cases) {
    const PageResult page = LoadOnCrawlThread(views->loader(1), site.Address(c.path));
    ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << c.path << ": " << page.error;
    EXPECT_EQ(page.final_address, site.Address(c.final_path)) << c.path;
    EXPECT_EQ(Paths(site, page.links), c.links) << c.path;
  }
}

TEST_F(CrawlViewsTest, AFeedWithoutEndIsScrolledABoundedWay) {
  const auto start = std::chrono::steady_clock::now();
  const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address("/infinite.htm"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(40));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  const std::vector<std::string> links = Paths(site, page.links);
  ASSERT_GE(links.size(), 4u) << "what came in while it was scrolled";
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i], "/more-" + std::to_string(i) + ".htm");
  }
}

// Requests a script starts only once an earlier one has ended (a promise, then a timer of 0),
// and what it writes into the page with their answers: the network is quiet only after the
// last of them, however short the wait for quiet is.
TEST_F(CrawlViewsTest, RequestsThatFollowEachOtherAreAllWaitedFor) {
  site.server().ServeTrickle("/chain/slow.txt", 16, milliseconds(150), 3);
  site.server().Serve("/chain/next.txt", "/chained.htm", 200, "Content-Type: text/plain\r\n");
  site.Page("/chain.htm", R"html(<html><body><script>
    fetch('/chain/slow.txt').then((r) => r.text()).then(() => setTimeout(() => {
      fetch('/chain/next.txt').then((r) => r.text()).then((target) => {
        const a = document.createElement('a');
        a.href = target;
        document.body.appendChild(a);
      });
    }, 0));
  </script></body></html>)html");
  const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address("/chain.htm"));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  EXPECT_EQ(Paths(site, page.links), std::vector<std::string>{"/chained.htm"});
  views->FinishStores();
  EXPECT_EQ(RecordsOf(cache, site.Address("/chain/next.txt")), 1u);
}

// A feed that fetches its next part when its end comes into view, slower than a frame or two:
// each step of the scrolling waits for what it asked for, so every part comes in.
TEST_F(CrawlViewsTest, ScrollingWaitsForWhatEachStepFetches) {
  for (const char* part : {"/feed/part?0", "/feed/part?1", "/feed/part?2"}) {
    site.server().ServeTrickle(part, 16, milliseconds(200), 2);
  }
  site.Page("/feed.htm", R"html(<html><body style="margin: 0">
<div id="feed"><div style="height: 1500px"></div></div><div id="end" style="height: 10px"></div>
<script>
  let parts = 0;
  let busy = false;
  new IntersectionObserver((entries) => {
    if (!entries[0].isIntersecting || busy || parts >= 3) return;
    busy = true;
    fetch('/feed/part?' + parts).then((r) => r.text()).then(() => {
      const part = document.createElement('div');
      part.style.height = '1500px';
      const a = document.createElement('a');
      a.href = '/part-' + (++parts) + '.htm';
      part.appendChild(a);
      document.getElementById('feed').appendChild(part);
      busy = false;
    });
  }).observe(document.getElementById('end'));
</script></body></html>)html");
  const PageResult page = LoadOnCrawlThread(views->loader(1), site.Address("/feed.htm"));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  EXPECT_EQ(Paths(site, page.links),
            (std::vector<std::string>{"/part-1.htm", "/part-2.htm", "/part-3.htm"}));
}

// A page no taller than the view when its load ends, made taller by what a request of its
// script brings, with a link that appears only once the end of the grown page comes into view.
// The scrolling begins as the load ends; a measure of the page taken while that request was
// still running, or before it began, must not end the scrolling.
TEST_F(CrawlViewsTest, APageThatGrowsAfterItsLoadIsScrolledToItsNewEnd) {
  site.server().ServeTrickle("/grow/part.txt", 16, milliseconds(150), 2);
  const std::string grow = R"js(
    const grow = () => fetch('/grow/part.txt').then((r) => r.text()).then(() => {
      const part = document.createElement('div');
      part.style.height = '4000px';
      const end = document.createElement('div');
      end.style.height = '10px';
      document.body.append(part, end);
      new IntersectionObserver((entries, observer) => {
        if (!entries[0].isIntersecting) return;
        observer.disconnect();
        const a = document.createElement('a');
        a.href = '/grown.htm';
        end.appendChild(a);
      }).observe(end);
    });)js";
  const struct {
    const char* path;
    const char* start;  // when the request begins: during the load, or as it ends
  } cases[] = {
      {"/grow-running.htm", "grow();"},  // still running as the load ends
      {"/grow-at-load.htm", "addEventListener('load', () => setTimeout(grow, 0));"},
  };
  for (const auto& c : cases) {
    site.Page(c.path, "<html><body style=\"margin: 0\"><p>short</p><script>" + grow + c.start +
                          "</script></body></html>");
    const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address(c.path));
    ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << c.path << ": " << page.error;
    EXPECT_EQ(Paths(site, page.links), std::vector<std::string>{"/grown.htm"}) << c.path;
  }
}

TEST_F(CrawlViewsTest, FailedPagesAreNeitherShownNorRecorded) {
  const struct {
    const char* path;
    const char* final_path;
    int status;
    std::string error;
    int retry_after;
  } cases[] = {
      {"/missing.htm", "/missing.htm", 404, "HTTP 404", -1},
      {"/busy.htm", "/busy.htm", 429, "HTTP 429", 7},
      {"/down.htm", "/down.htm", 503, "HTTP 503", 0},  // a date in the past: at once
      {"/moved-away.htm", "/missing.htm", 404, "HTTP 404", -1},
  };
  for (const auto& c : cases) {
    const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address(c.path));
    EXPECT_EQ(page.outcome, PageOutcome::kFailed) << c.path;
    EXPECT_EQ(page.status, c.status) << c.path;
    EXPECT_EQ(page.error, c.error) << c.path;
    EXPECT_EQ(page.retry_after_seconds, c.retry_after) << c.path;
    EXPECT_TRUE(page.links.empty()) << c.path;
    EXPECT_EQ(page.final_address, site.Address(c.final_path)) << c.path;
  }
  // No server there: a network failure, with the engine's words for it.
  std::string address;
  {
    testing::TestServer gone;
    address = gone.Address("/nothing.htm");
  }
  const PageResult refused = LoadOnCrawlThread(views->loader(0), address);
  EXPECT_EQ(refused.outcome, PageOutcome::kFailed);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());

  views->FinishStores();
  EXPECT_EQ(site.server().Requests("/img/from-404.gif"), 0) << "the 404 page was not taken in";
  // (A redirect to a failed page is kept as a redirect record, as the capture window keeps it.)
  for (const auto& c : cases) {
    EXPECT_EQ(RecordsOf(cache, site.Address(c.final_path)), 0u) << c.final_path;
  }
}

TEST_F(CrawlViewsTest, APageThatNeverEndsComesBackAtTheTimeLimitWithItsLinks) {
  // The view's process is running already, so that the limit goes to the page alone.
  ASSERT_EQ(LoadOnCrawlThread(views->loader(0), site.Address("/page3.htm")).outcome,
            PageOutcome::kLoaded);
  const auto limit = seconds(5);
  const auto start = std::chrono::steady_clock::now();
  const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address("/endless.htm"), limit);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(page.outcome, PageOutcome::kTimedOut);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(Paths(site, page.links), std::vector<std::string>{"/before-the-end.htm"});
  EXPECT_LT(took, limit + CrawlViews::Options().timing.collect_grace + seconds(5));
  EXPECT_GE(took, limit);

  // The view goes on to the next page as usual, and the cut-off document is not recorded.
  const PageResult next = LoadOnCrawlThread(views->loader(0), site.Address("/page1.htm"));
  EXPECT_EQ(next.outcome, PageOutcome::kLoaded) << next.error;
  views->FinishStores();
  EXPECT_EQ(RecordsOf(cache, site.Address("/endless.htm")), 0u);
  EXPECT_EQ(RecordsOf(cache, site.Address("/page1.htm")), 1u);
}

TEST_F(CrawlViewsTest, APageWhoseScriptNeverReturnsDoesNotHoldUpTheView) {
  const PageResult page =
      LoadOnCrawlThread(views->loader(1), site.Address("/stuck.htm"), seconds(3));
  EXPECT_EQ(page.outcome, PageOutcome::kTimedOut);
  const PageResult next = LoadOnCrawlThread(views->loader(1), site.Address("/page3.htm"));
  EXPECT_EQ(next.outcome, PageOutcome::kLoaded) << next.error;
  EXPECT_EQ(Paths(site, next.links), std::vector<std::string>{"/page2.htm"});
}

TEST_F(CrawlViewsTest, CancelEndsALoadAtOnceAndTheNextLoadWorks) {
  std::optional<PageResult> result;
  std::atomic<bool> done{false};
  crawl::PageLoader& loader = views->loader(1);
  std::thread crawl_thread([&] {
    result = loader.Load(site.Address("/endless.htm"), seconds(120));
    done = true;
  });
  ASSERT_TRUE(RunUntil([&] { return site.server().Requests("/endless.htm") >= 1; }));
  loader.Cancel();
  const auto cancelled_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunUntil([&] { return done.load(); }, 30));
  crawl_thread.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, seconds(5));
  EXPECT_EQ(result->outcome, PageOutcome::kCancelled);

  const PageResult next = LoadOnCrawlThread(loader, site.Address("/page3.htm"));
  EXPECT_EQ(next.outcome, PageOutcome::kLoaded) << next.error;
  EXPECT_EQ(Paths(site, next.links), std::vector<std::string>{"/page2.htm"});
}

TEST_F(CrawlViewsTest, TheSiteCannotBreakTheBehavioursScriptWorld) {
  const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address("/hostile.htm"));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  EXPECT_EQ(Paths(site, page.links), std::vector<std::string>{"/hostile-link.htm"});
  EXPECT_GE(site.server().Requests("/img/hostile-2x.gif"), 1);
  // What the crawl's world defines stays out of the page's.
  WebKitWebView* view = WEBKIT_WEB_VIEW(views->browser(0).widget());
  webkit_web_view_evaluate_javascript(view, "window.crawlOwn = 1", -1, "lanzhou-crawl", nullptr,
                                      nullptr, nullptr, nullptr);
  EXPECT_TRUE(testing::EvaluateTrue(view, "typeof window.crawlOwn === 'undefined'"));
}

TEST_F(CrawlViewsTest, TheViewsShareOneSessionAndLoadAtOnce) {
  const PageResult welcome = LoadOnCrawlThread(views->loader(0), site.Address("/set-cookie.htm"));
  ASSERT_EQ(welcome.outcome, PageOutcome::kLoaded) << welcome.error;
  const PageResult who = LoadOnCrawlThread(views->loader(1), site.Address("/who.htm"));
  ASSERT_EQ(who.outcome, PageOutcome::kLoaded) << who.error;
  EXPECT_EQ(site.server().LastRequest()["Cookie"], "visitor=ann");

  // Both views at once, each on its own crawl thread, into the one cache.
  std::optional<PageResult> first, second;
  std::atomic<int> done{0};
  std::thread a([&] {
    first = views->loader(0).Load(site.Address("/scripted.htm"), seconds(40));
    ++done;
  });
  std::thread b([&] {
    second = views->loader(1).Load(site.Address("/hostile.htm"), seconds(40));
    ++done;
  });
  EXPECT_TRUE(RunUntil([&] { return done == 2; }, 180));
  a.join();
  b.join();
  EXPECT_EQ(first->outcome, PageOutcome::kLoaded) << first->error;
  EXPECT_EQ(second->outcome, PageOutcome::kLoaded) << second->error;
  views->FinishStores();
  EXPECT_EQ(views->stores_failed(), 0u);
  for (const std::string& path : CrawlSite::ScriptedResources()) {
    EXPECT_EQ(RecordsOf(cache, site.Address(path)), 1u) << path;
  }
  EXPECT_EQ(RecordsOf(cache, site.Address("/img/hostile-2x.gif")), 1u);
}

// The files the engine keeps of its own under its data folder (its lock files apart).
std::vector<fs::path> EngineFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(EngineDataLocation(), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().filename() != "view.lock") files.push_back(it->path());
  }
  return files;
}

// The recorded cache is the crawl's only copy of what it loads: the engine writes no disk cache
// (nor cookie file) of its own beside it, a second file for every response.
TEST_F(CrawlViewsTest, TheEngineWritesNoCacheOfItsOwn) {
  for (const char* path : {"/set-cookie.htm", "/scripted.htm"}) {
    const PageResult page = LoadOnCrawlThread(views->loader(0), site.Address(path));
    ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  }
  views->FinishStores();
  EXPECT_EQ(RecordsOf(cache, site.Address("/scripted.htm")), 1u);
  EXPECT_EQ(EngineFiles(), std::vector<fs::path>{});
}

TEST_F(CrawlViewsTest, TheUserViewCanBeDrivenWithItsOwnSession) {
  views.reset();
  testing::BrowserWindow window(cache);
  // As the crawl's own views do: the X server of the tests has no GPU, and the engine's GPU
  // renderer would never complete a frame there (so nothing loads on scrolling).
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window.view()),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto loader = OpenPageLoader(window.browser());
  const PageResult welcome = LoadOnCrawlThread(*loader, site.Address("/set-cookie.htm"));
  ASSERT_EQ(welcome.outcome, PageOutcome::kLoaded) << welcome.error;
  const PageResult page = LoadOnCrawlThread(*loader, site.Address("/scripted.htm"));
  ASSERT_EQ(page.outcome, PageOutcome::kLoaded) << page.error;
  EXPECT_EQ(Paths(site, page.links), CrawlSite::ScriptedLinks());
  EXPECT_EQ(window.browser().address(), site.Address("/scripted.htm"));
  EXPECT_EQ(site.server().LastRequest()["Cookie"], "visitor=ann");
  // On the UI thread itself a Load would wait for itself: it fails at once instead.
  EXPECT_EQ(loader->Load(site.Address("/who.htm"), seconds(5)).outcome, PageOutcome::kFailed);
  loader.reset();
  window.Close();
  EXPECT_EQ(RecordsOf(cache, site.Address("/img/observed.gif")), 1u);
}

}  // namespace
}  // namespace lanzhou
