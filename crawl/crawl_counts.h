// Where a crawl stands, as its progress text shows it.
#ifndef CRAWL_CRAWL_COUNTS_H_
#define CRAWL_CRAWL_COUNTS_H_

#include <cstddef>
#include <string>

namespace lanzhou::crawl {

struct CrawlCounts {
  std::size_t done = 0;    // pages finished: loaded, timed out or cut short by the stop
  std::size_t queued = 0;  // addresses waiting in the frontier
  std::size_t failed = 0;  // pages that failed (4xx, 5xx, network, TLS)
  double seconds = 0;      // since the crawl began
  std::string current;     // the page opened last
};

// What became of one page, for the per-page progress line.
struct PageEvent {
  std::string address;
  enum class Kind { kLoaded, kTimedOut, kFailed, kCancelled } kind = Kind::kLoaded;
  std::string error;  // for kFailed
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_CRAWL_COUNTS_H_
