// How the check opens a page of the copy in a browser engine: the engine (platform/browser,
// replay_check.h) implements it, the check (engine_check.h) drives it, and nothing here needs a
// GUI header. A front end that can show a browser installs a factory for openers; without one
// the copy is checked statically only.
#ifndef REPORT_PAGE_OPENER_H_
#define REPORT_PAGE_OPENER_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lanzhou::report {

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

// Makes an opener (a hidden view with a fresh, ephemeral session of its own), or null with a
// reason. Called from the thread that runs the check, never the UI thread.
using PageOpenerFactory = std::function<std::unique_ptr<PageOpener>(std::string* reason)>;

// The factory the check after a run uses; none (an empty function) until a front end that can
// show a browser installs one, at its start, before any run.
void SetEngineCheckOpener(PageOpenerFactory factory);
const PageOpenerFactory& EngineCheckOpener();

}  // namespace lanzhou::report

#endif  // REPORT_PAGE_OPENER_H_
