// How the crawl opens pages: one PageLoader is one browser view. The crawl's core never sees the
// engine; it hands a loader an address and gets back what became of the page and the links its
// rendered document holds. Every resource the view loads meanwhile is recorded by the view
// itself, as in the capture window.
//
//   PageResult page = loader.Load("http://site/a.html", std::chrono::seconds(30));
//   if (page.outcome == PageOutcome::kLoaded) frontier.Add(page.links, depth + 1);
//
// Threads: Load is called from one crawl thread at a time per loader and blocks until the
// page is done; Cancel may be called from any thread.
#ifndef CRAWL_PAGE_LOADER_H_
#define CRAWL_PAGE_LOADER_H_

#include <chrono>
#include <string>
#include <vector>

namespace lanzhou::crawl {

enum class PageOutcome {
  kLoaded,    // the document arrived (2xx) and the page behaviours ran
  kTimedOut,  // the time limit passed; the page counts as done with what it loaded
  kFailed,    // 4xx, 5xx, a network or TLS failure: nothing of the document was recorded
  kCancelled  // Cancel() ended it before it was done
};

struct PageResult {
  PageOutcome outcome = PageOutcome::kFailed;
  // The document's HTTP status; 0 when no response came.
  int status = 0;
  // For kFailed: why, in a few words ("HTTP 404", "connection refused", "TLS: ...").
  std::string error;
  // Seconds a 429 or 503 asked to wait (its Retry-After); negative when it named none.
  int retry_after_seconds = -1;
  // The document's address after redirects.
  std::string final_address;
  // Absolute addresses found in the rendered document (a[href], area[href], frame and iframe
  // documents, link[rel=next|prev]), in document order, fragments kept as written; for
  // kLoaded and kTimedOut.
  std::vector<std::string> links;
};

class PageLoader {
 public:
  virtual ~PageLoader() = default;
  // Opens `address` in this loader's view and returns once the page is done: loaded, the
  // network quiet, the page behaviours run (scrolling, lazy content, srcset candidates,
  // details opened) and the links collected; or failed; or `time_limit` passed.
  virtual PageResult Load(const std::string& address, std::chrono::milliseconds time_limit) = 0;
  // Makes a Load under way return soon (kCancelled, or kTimedOut with what it has); later
  // Loads work as usual. Safe from any thread.
  virtual void Cancel() = 0;
  // Someone else has taken the view over (the user followed a link or sent a form): a Load
  // under way returns soon as kCancelled, leaving what the view now does untouched, and every
  // later Load ends at once as kCancelled. Called from the thread the view lives on. The
  // default cancels, for loaders whose view is theirs alone.
  virtual void HandOver() { Cancel(); }
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_PAGE_LOADER_H_
