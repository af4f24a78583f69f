/*
 * Drives RunCrawl over a FakeSite through one or more FakeLoaders and checks which pages it opens,
 * in what order, and what it reports. CrawlRun assembles a CrawlJob from a Scope, a stop flag, a
 * Recorder observer and the loaders. Each test then changes the job's settings, seeds or robots
 * cache before calling Run. Tests of stopping run the crawl on its own thread. They use the site's
 * WaitForLoads and Release to hold pages open at a known point.
 */
#include "crawl/crawler.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/crawl/fake_site.h"

namespace lanzhou::crawl {
namespace {

using testing::FakeLoader;
using testing::FakePage;
using testing::FakeSite;
using Strings = std::vector<std::string>;

// Records what the crawl told its observer.
class Recorder : public CrawlObserver {
 public:
  // Each observer call takes the mutex, since the vectors and counts below are shared by every
  // call whichever view makes it.
  void PageStarted(const CrawlCounts& counts) override {
    std::lock_guard lock(mutex_);
    started.push_back(counts.current);
  }
  void PageFinished(const PageEvent& page, const CrawlCounts& counts) override {
    std::lock_guard lock(mutex_);
    finished.push_back(page.address);
    // Only the counts given with the latest finished page are kept, so after a run last holds the
    // final totals.
    last = counts;
  }
  std::mutex mutex_;
  Strings started;
  Strings finished;
  CrawlCounts last;
};

// A crawl of a fake site with `views` loaders.
class CrawlRun {
 public:
  // The scope is built from the parsed start address with the given kind, host by default. All
  // loaders share the one site, so every view's loads land in the same log.
  CrawlRun(FakeSite& site, int views, const std::string& start = "http://s/",
           ScopeKind kind = ScopeKind::kHost)
      : scope_(*ParseAddress(start), kind) {
    // Loaders are held by unique_ptr so their addresses stay fixed while job.loaders keeps raw
    // pointers to them.
    for (int i = 0; i < views; ++i) loaders_.push_back(std::make_unique<FakeLoader>(site));
    job.start = start;
    job.scope = &scope_;
    job.stop = &stop;
    job.observer = &recorder;
    for (auto& loader : loaders_) job.loaders.push_back(loader.get());
  }
  CrawlReport Run() { return RunCrawl(job); }
  Scope& scope() { return scope_; }
  FakeLoader& loader(int i) { return *loaders_[i]; }

  CrawlJob job;
  std::atomic<bool> stop{false};
  Recorder recorder;

 private:
  Scope scope_;
  std::vector<std::unique_ptr<FakeLoader>> loaders_;
};

// A page that loads with status 200 and only the given links.
FakePage Links(Strings links) { return {.links = std::move(links)}; }

// A small tree: "/" -> a, b; a -> c, "/"; b -> d, a; c -> e.
void AddTree(FakeSite& site) {
  // Breadth first this gives "/" at depth 0, a and b at 1, c (from a) and d (from b) at 2, and e
  // at 3. a's link back to "/" is a duplicate. So is b's "a#part", once its fragment is dropped.
  site.Add("http://s/", Links({"http://s/a", "http://s/b"}));
  site.Add("http://s/a", Links({"http://s/c", "http://s/"}));
  site.Add("http://s/b", Links({"http://s/d", "http://s/a#part"}));
  site.Add("http://s/c", Links({"http://s/e"}));
  site.Add("http://s/d", Links({}));
  site.Add("http://s/e", Links({}));
}

// The opened order is the same for 1, 2, 3 and 8 views, including more views than pages. No page
// is opened twice despite the back links.
TEST(CrawlerTest, OpensEveryPageOnceBreadthFirstWithAnyNumberOfViews) {
  for (int views : {1, 2, 3, 8}) {
    FakeSite site;
    AddTree(site);
    CrawlRun run(site, views);
    const CrawlReport report = run.Run();
    EXPECT_EQ(report.opened, (Strings{"http://s/", "http://s/a", "http://s/b", "http://s/c",
                                      "http://s/d", "http://s/e"}))
        << views << " views";
    EXPECT_EQ(report.loaded, 6u);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_FALSE(report.stopped);
    // The site logs every attempt, so six loads also shows that no page was retried or fetched a
    // second time.
    EXPECT_EQ(site.Loads().size(), 6u);
    EXPECT_EQ(run.recorder.finished.size(), 6u);
    EXPECT_EQ(run.recorder.last.done, 6u);
    // Nothing is left queued when the last page finishes.
    EXPECT_EQ(run.recorder.last.queued, 0u);
  }
}

// With max_pages 3 the crawl stops after "/", a and b. max_depth 1 gives the same three, since c
// and d are at depth 2. max_depth 2 adds c and d for five pages, leaving e at depth 3 out. The
// three runs share one site, whose pages all load on the first attempt.
TEST(CrawlerTest, PageAndDepthLimits) {
  FakeSite site;
  AddTree(site);
  CrawlRun by_pages(site, 2);
  by_pages.job.settings.limits.max_pages = 3;
  EXPECT_EQ(by_pages.Run().opened, (Strings{"http://s/", "http://s/a", "http://s/b"}));

  CrawlRun by_depth(site, 2);
  by_depth.job.settings.limits.max_depth = 1;
  EXPECT_EQ(by_depth.Run().opened, (Strings{"http://s/", "http://s/a", "http://s/b"}));

  CrawlRun deeper(site, 2);
  deeper.job.settings.limits.max_depth = 2;
  EXPECT_EQ(deeper.Run().opened.size(), 5u);
}

// The job's page_time_limit is the time_limit each Load receives.
TEST(CrawlerTest, TheTimeLimitGoesToEveryLoad) {
  FakeSite site;
  AddTree(site);
  CrawlRun run(site, 1);
  run.job.settings.page_time_limit = std::chrono::milliseconds(1234);
  run.Run();
  EXPECT_EQ(run.loader(0).last_time_limit(), std::chrono::milliseconds(1234));
}

TEST(CrawlerTest, FollowsOnlyLinksInScopeNotLoggingOutAndAllowedByRobots) {
  FakeSite site;
  site.Add("http://s/",
           Links({"http://other/", "http://s.evil/", "http://www.s/w", "/relative",
                  "http://s/logout", "http://s/account/sign-out?x", "http://s/private/p",
                  "mailto:a@s", "javascript:void(0)", "http://s/skip/me"}));
  site.Add("http://www.s/w", Links({}));
  site.Add("http://s/relative", Links({}));
  CrawlRun run(site, 2);
  run.scope().AddExclude(std::regex("/skip/"));
  RobotsCache robots(
      [](const std::string&) {
        return RobotsAnswer{
            .status = 200, .complete = true, .body = "User-agent: *\nDisallow: /private/\n"};
      },
      "bot");
  run.job.robots = &robots;
  const CrawlReport report = run.Run();
  EXPECT_EQ(report.opened, (Strings{"http://s/", "http://www.s/w", "http://s/relative"}));
  EXPECT_TRUE(report.failures.empty());
}

// Seeds join the start at depth 0 in their order, each once; those the start would be refused
// for are left out, and with a depth limit of 0 none of their links is followed.
TEST(CrawlerTest, SeedsAreOpenedAfterTheStartAtDepthZero) {
  // The start "/d" has no links. Of the seeds, "other", javascript, "/skip/" and "/private/" are
  // refused. "c#again" normalises to c, which is already queued. That leaves c then b. With
  // max_depth 0, c's link to e and b's links are not followed.
  FakeSite site;
  AddTree(site);
  site.Add("http://s/private/p", Links({}));
  CrawlRun run(site, 2, "http://s/d");
  run.job.seeds = {"http://s/c",       "http://other/x",   "javascript:void(0)",
                   "http://s/skip/me", "http://s/c#again", "http://s/private/p",
                   "http://s/b"};
  run.job.settings.limits.max_depth = 0;
  run.scope().AddExclude(std::regex("/skip/"));
  RobotsCache robots(
      [](const std::string&) {
        return RobotsAnswer{
            .status = 200, .complete = true, .body = "User-agent: *\nDisallow: /private/\n"};
      },
      "bot");
  run.job.robots = &robots;
  const CrawlReport report = run.Run();
  EXPECT_EQ(report.opened, (Strings{"http://s/d", "http://s/c", "http://s/b"}));
  EXPECT_EQ(report.loaded, 3u);
}

// The unknown "/missing" gets the site's 404, and "/broken" fails with 500 and its link is never
// opened. Opened lists four pages, and loaded counts only "/" and "/ok". Failures keep their order
// of opening.
TEST(CrawlerTest, FailedPagesAreCountedListedAndNotFollowed) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/missing", "http://s/broken", "http://s/ok"}));
  site.Add("http://s/broken",
           {.outcome = PageOutcome::kFailed, .status = 500, .links = {"http://s/never"}});
  site.Add("http://s/ok", Links({}));
  CrawlRun run(site, 2);
  const CrawlReport report = run.Run();
  EXPECT_EQ(report.loaded, 2u);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].address, "http://s/missing");
  EXPECT_EQ(report.failures[0].error, "HTTP 404");
  EXPECT_EQ(report.failures[1].address, "http://s/broken");
  EXPECT_EQ(report.failures[1].error, "HTTP 500");
  EXPECT_EQ(report.failures[1].status, 500);
  EXPECT_EQ(run.recorder.last.failed, 2u);
  EXPECT_EQ(report.opened.size(), 4u);
}

// A timed-out page counts under timed_out, not loaded, yet its links are still followed. That is
// why a is loaded and pages() totals 2.
TEST(CrawlerTest, TimedOutPagesCountAndTheirLinksAreFollowed) {
  FakeSite site;
  site.Add("http://s/", {.outcome = PageOutcome::kTimedOut, .links = {"http://s/a"}});
  site.Add("http://s/a", Links({}));
  CrawlRun run(site, 1);
  const CrawlReport report = run.Run();
  EXPECT_EQ(report.timed_out, 1u);
  EXPECT_EQ(report.loaded, 1u);
  EXPECT_EQ(report.pages(), 2u);
}

// busy-once gets one 429 with Retry-After 1, so the crawl waits a second and loads it on try two.
// busy-twice gets two 503s with Retry-After 0 and loads on try three. always is tried three times
// and then fails with 429. With no Retry-After, or a wait of 3600 s, nothing is retried. loaded
// counts "/", busy-once and busy-twice.
TEST(CrawlerTest, BusyAnswersWithRetryAfterAreTriedAgainAtMostTwice) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/busy-once", "http://s/busy-twice", "http://s/always",
                               "http://s/no-retry-after", "http://s/long-wait"}));
  site.Add("http://s/busy-once", {.busy_answers = 1, .retry_after_seconds = 1});
  site.Add("http://s/busy-twice",
           {.busy_answers = 2, .busy_status = 503, .retry_after_seconds = 0});
  site.Add("http://s/always", {.busy_answers = 100, .retry_after_seconds = 0});
  site.Add("http://s/no-retry-after", {.busy_answers = 1});
  site.Add("http://s/long-wait", {.busy_answers = 1, .retry_after_seconds = 3600});
  CrawlRun run(site, 1);
  const auto began = std::chrono::steady_clock::now();
  const CrawlReport report = run.Run();
  // The one-second Retry-After was waited for.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
  EXPECT_EQ(
      site.Loads(),
      (Strings{"http://s/", "http://s/busy-once", "http://s/busy-once", "http://s/busy-twice",
               "http://s/busy-twice", "http://s/busy-twice", "http://s/always", "http://s/always",
               "http://s/always", "http://s/no-retry-after", "http://s/long-wait"}));
  EXPECT_EQ(report.loaded, 3u);
  ASSERT_EQ(report.failures.size(), 3u);
  EXPECT_EQ(report.failures[0].address, "http://s/always");
  EXPECT_EQ(report.failures[0].status, 429);
  EXPECT_EQ(report.failures[1].address, "http://s/no-retry-after");
  EXPECT_EQ(report.failures[2].error, "HTTP 429, asked to wait 3600 s");
}

// old ends at new, which is then taken as seen, so old's link to new is not opened again while
// from-new still is. away ends on another host, so its link to from-away is not followed. Opened
// lists requested addresses, not final ones.
TEST(CrawlerTest, RedirectTargetsAreNotOpenedAgainAndOffSiteRedirectsAreNotFollowed) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/old", "http://s/away"}));
  site.Add("http://s/old",
           {.links = {"http://s/new", "http://s/from-new"}, .final_address = "http://s/new"});
  site.Add("http://s/away", {.links = {"http://s/from-away"}, .final_address = "http://o/x"});
  site.Add("http://s/from-new", Links({}));
  CrawlRun run(site, 1);
  EXPECT_EQ(run.Run().opened,
            (Strings{"http://s/", "http://s/old", "http://s/away", "http://s/from-new"}));
}

// One view opens six pages with 100 ms between opens, giving at least five gaps of 100 ms each.
TEST(CrawlerTest, DelayBetweenPageOpensOfAView) {
  FakeSite site;
  AddTree(site);
  CrawlRun run(site, 1);
  run.job.settings.delay = std::chrono::milliseconds(100);
  const auto began = std::chrono::steady_clock::now();
  run.Run();
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
}

// An ftp start gets kBadAddress, and an include pattern of "/blog/" leaves "/" out of scope. For
// robots, "Disallow: /" gives kRobots with no reason. A 500, even one whose body allows all, and
// no answer at all give kRobotsUnreachable with the reason shown.
TEST(CrawlerTest, TheStartIsRefusedWhenItIsNoPageOfTheCrawl) {
  FakeSite site;
  AddTree(site);
  {
    CrawlRun run(site, 1, "ftp://s/");
    EXPECT_EQ(run.Run().refusal, StartRefusal::kBadAddress);
  }
  {
    CrawlRun run(site, 1);
    run.scope().AddInclude(std::regex("/blog/"));
    EXPECT_EQ(run.Run().refusal, StartRefusal::kOutOfScope);
  }
  // Forbidden by its rules, or by a robots.txt that cannot be read, which says why.
  struct RobotsCase {
    RobotsAnswer answer;
    StartRefusal refusal;
    std::string reason;
  };
  const RobotsCase robots_cases[] = {
      {{.status = 200, .complete = true, .body = "User-agent: *\nDisallow: /\n"},
       StartRefusal::kRobots,
       ""},
      {{.status = 500, .complete = true, .body = "User-agent: *\nAllow: /\n"},
       StartRefusal::kRobotsUnreachable,
       "HTTP 500"},
      {{.status = 0, .error = "Couldn't connect to server"},
       StartRefusal::kRobotsUnreachable,
       "no answer: Couldn't connect to server"},
  };
  for (const RobotsCase& c : robots_cases) {
    SCOPED_TRACE(c.reason);
    CrawlRun run(site, 1);
    RobotsCache robots([&c](const std::string&) { return c.answer; }, "bot");
    run.job.robots = &robots;
    const CrawlReport report = run.Run();
    EXPECT_EQ(report.refusal, c.refusal);
    EXPECT_EQ(report.refusal_reason, c.reason);
    EXPECT_TRUE(report.opened.empty());
  }
  // The robots answers come from the lambdas, not the site. So an empty load log shows that no
  // refused start was ever loaded.
  EXPECT_TRUE(site.Loads().empty());
}

// Two views: "/" loads, then a and b are held, one per view. Waiting for three loads makes sure
// both are in flight before the stop. Release then lets them finish as loaded. c and d are never
// opened, and nothing is cancelled.
TEST(CrawlerTest, StopOpensNoMorePagesAndLetsOpenOnesFinish) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/a", "http://s/b", "http://s/c", "http://s/d"}));
  for (const char* held : {"http://s/a", "http://s/b"}) site.Add(held, {.held = true});
  CrawlRun run(site, 2);
  CrawlReport report;
  std::thread crawl([&] { report = run.Run(); });
  ASSERT_TRUE(site.WaitForLoads(3));  // "/", then a and b held in the two views
  run.stop = true;
  site.Release();
  crawl.join();
  EXPECT_EQ(report.opened, (Strings{"http://s/", "http://s/a", "http://s/b"}));
  EXPECT_EQ(report.loaded, 3u);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(run.loader(0).cancels() + run.loader(1).cancels(), 0);
}

// One view holds "/held" and the site is never released. Once the 200 ms stop grace passes, the
// crawl cancels it. The fake answers kCancelled, which counts as cut short. "/next" is never
// opened.
TEST(CrawlerTest, PagesStillOpenAfterTheStopGraceAreCancelled) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/held", "http://s/next"}));
  site.Add("http://s/held", {.held = true});
  CrawlRun run(site, 1);
  run.job.settings.stop_grace = std::chrono::milliseconds(200);
  CrawlReport report;
  std::thread crawl([&] { report = run.Run(); });
  ASSERT_TRUE(site.WaitForLoads(2));
  run.stop = true;
  crawl.join();
  EXPECT_GE(run.loader(0).cancels(), 1);
  EXPECT_EQ(report.cut_short, 1u);
  EXPECT_EQ(report.pages(), 2u);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.opened, (Strings{"http://s/", "http://s/held"}));
}

// The held page outlasts its 100 ms limit plus 100 ms load grace, so the crawl cancels it and
// carries on to "/after" without counting as stopped.
TEST(CrawlerTest, ALoadFarPastItsTimeLimitIsCancelled) {
  FakeSite site;
  site.Add("http://s/", Links({"http://s/hangs", "http://s/after"}));
  site.Add("http://s/hangs", {.held = true});
  site.Add("http://s/after", Links({}));
  CrawlRun run(site, 1);
  run.job.settings.page_time_limit = std::chrono::milliseconds(100);
  run.job.settings.load_grace = std::chrono::milliseconds(100);
  const CrawlReport report = run.Run();
  EXPECT_GE(run.loader(0).cancels(), 1);
  EXPECT_EQ(report.cut_short, 1u);
  EXPECT_EQ(report.opened.back(), "http://s/after");
  EXPECT_FALSE(report.stopped);
}

}  // namespace
}  // namespace lanzhou::crawl
