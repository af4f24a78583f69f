// How a page is opened in a browser engine to see what it asks for: the engine (platform/browser,
// replay_check.h) implements it, and the check of a finished copy (report/engine_check.h)
// drives it. It sits beside page_loader.h, below the engine, so that the engine needs nothing of
// the layers that use it; nothing here needs a GUI header.
#ifndef CRAWL_PAGE_OPENER_H_
#define CRAWL_PAGE_OPENER_H_

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace lanzhou::crawl {

// One request a page made, as the engine saw it.
struct RequestSeen {
  std::string address;  // the absolute address requested
  int status = 0;       // the answer's HTTP status; 0 when none came
  bool failed = false;  // the request failed (an HTTP error status, or a network failure)
};

struct PageOpening {
  bool opened = false;                // the page was shown (it may have timed out all the same)
  std::string error;                  // why not, when it was not
  std::vector<RequestSeen> requests;  // in the order they started, the page's own first
};

class PageOpener {
 public:
  virtual ~PageOpener() = default;
  // Opens `address`, waits for the network to go quiet, scrolls the page as the crawl does so
  // that lazy content loads, waits again, and gives every request the page made meanwhile.
  // Returns within `time_limit` (plus a short grace), and soon after `stop` becomes true.
  // Called from one thread at a time, never the UI thread.
  virtual PageOpening Open(const std::string& address, std::chrono::milliseconds time_limit,
                           const std::atomic<bool>& stop) = 0;
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_PAGE_OPENER_H_
