// The crawl loop: one thread per page loader (one browser view each), all taking addresses
// from one frontier, breadth-first.
//
//   CrawlJob job{.start = "https://site/", .scope = &scope, .robots = &robots,
//                .loaders = {&view1, &view2}, .stop = &stop_flag, .observer = &progress};
//   CrawlReport report = RunCrawl(job);
//
// The pages are opened in one order whatever the timing: the links of a page join the frontier
// only after those of every page taken before it, so the k-th page opened is the same in every
// run of the same site, with any number of views.
#ifndef CRAWL_CRAWLER_H_
#define CRAWL_CRAWLER_H_

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "crawl/crawl_counts.h"
#include "crawl/frontier.h"
#include "crawl/page_loader.h"
#include "crawl/robots_cache.h"
#include "crawl/scope.h"

namespace lanzhou::crawl {

struct CrawlSettings {
  FrontierLimits limits;
  // Handed to every Load; a Load still running `load_grace` past it is cancelled, so a view
  // that never ends a page cannot hold the crawl.
  std::chrono::milliseconds page_time_limit{30000};
  std::chrono::milliseconds load_grace{10000};
  // Between two page opens of one view.
  std::chrono::milliseconds delay{0};
  // A 429 or 503 naming a Retry-After is tried again after that wait, at most this often.
  int max_retries = 2;
  // A Retry-After longer than this is not waited for: the page counts as failed.
  std::chrono::seconds max_retry_wait{120};
  // After the stop request the pages open may finish for this long; then they are cancelled.
  std::chrono::milliseconds stop_grace{15000};
};

// Told of each page as it starts and ends. Called from the crawl threads, one call at a time.
class CrawlObserver {
 public:
  virtual ~CrawlObserver() = default;
  virtual void PageStarted(const CrawlCounts& counts) = 0;
  virtual void PageFinished(const PageEvent& page, const CrawlCounts& counts) = 0;
};

struct CrawlJob {
  std::string start;  // the start address, as given
  // More addresses opened at depth 0 after the start, in their order; those the start would
  // be refused for (no http or https address, out of scope, forbidden by robots.txt) are left
  // out.
  std::vector<std::string> seeds;
  const Scope* scope = nullptr;      // required
  RobotsCache* robots = nullptr;     // null: robots.txt is not read
  std::vector<PageLoader*> loaders;  // one crawl thread each; at least one
  CrawlSettings settings;
  const std::atomic<bool>* stop = nullptr;  // set: open no more pages
  CrawlObserver* observer = nullptr;
};

struct CrawlFailure {
  std::string address;
  std::string error;  // the loader's reason, or "HTTP <status>"
  int status = 0;
};

// Why the crawl opened nothing at all.
enum class StartRefusal {
  kNone,
  kBadAddress,         // no http or https address
  kOutOfScope,         // the start address lies outside the scope (--include, --exclude)
  kRobots,             // robots.txt forbids the start address
  kRobotsUnreachable,  // robots.txt of the start address's site could not be read (5xx, no
                       // answer), so the site counts as forbidden as a whole
};

struct CrawlReport {
  StartRefusal refusal = StartRefusal::kNone;
  std::string refusal_reason;  // for kRobotsUnreachable: "HTTP 500", "no answer: ..."
  std::size_t loaded = 0;      // pages loaded in full
  std::size_t timed_out = 0;   // pages that reached the time limit (kept with what they loaded)
  std::size_t cut_short = 0;   // pages cancelled at the stop request
  std::vector<CrawlFailure> failures;  // in the order the pages were taken
  std::vector<std::string> opened;     // every address taken, in order
  bool stopped = false;  // the stop request ended the crawl before the frontier was empty
  double seconds = 0;

  std::size_t pages() const { return loaded + timed_out + cut_short; }
};

CrawlReport RunCrawl(const CrawlJob& job);

}  // namespace lanzhou::crawl

#endif  // CRAWL_CRAWLER_H_
