// The crawl's own browser views: N hidden views (each in an offscreen window, so nothing is
// shown and no display space is taken) that share one engine session, so one set of cookies,
// and record everything they load into one cache folder, as the capture window's view does. The
// session is kept in memory: nothing of it but the recorded cache reaches the disk.
// Each is a crawl::PageLoader for one crawl thread.
//
//   CrawlViews::Options options;
//   options.cache_folder = private_cache;
//   options.views = 2;
//   std::string reason;
//   auto views = CrawlViews::Open(options, &reason);  // UI thread
//   ... crawl threads call views->loader(i).Load(...) while the UI thread runs its main loop ...
//   views->FinishStores();                            // UI thread, once the crawl threads end
//   views.reset();
//
// Threads: open, finish and destroy on the UI thread; the loaders as crawl_view_loader.h says.
#ifndef PLATFORM_BROWSER_CRAWL_VIEWS_H_
#define PLATFORM_BROWSER_CRAWL_VIEWS_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crawl/page_loader.h"
#include "platform/browser/cache_store_queue.h"
#include "platform/browser/crawl_page_visit.h"
#include "platform/browser/recording_browser.h"

namespace lanzhou {

class BrowserSession;

class CrawlViews {
 public:
  static constexpr int kMaxViews = 8;

  struct Options {
    // The cache's content folder the views record into (not empty: a crawl never records
    // into the user's cache by accident).
    std::filesystem::path cache_folder;
    int views = 2;  // 1 to kMaxViews
    // How long a view's store waits for another program that holds the cache to let it go (the
    // views themselves take turns at one writer).
    std::chrono::milliseconds lock_wait = std::chrono::minutes(2);
    // The size of each view's page, which is what the page's layout and its media queries see.
    int width = 1280;
    int height = 900;
    VisitTiming timing;
  };

  // Null, with a reason, when the options are out of range or the engine cannot start.
  static std::unique_ptr<CrawlViews> Open(const Options& options, std::string* reason);
  ~CrawlViews();  // FinishStores(), then closes the views; pages under way end as cancelled
  CrawlViews(const CrawlViews&) = delete;
  CrawlViews& operator=(const CrawlViews&) = delete;

  size_t size() const { return views_.size(); }
  crawl::PageLoader& loader(size_t index);
  // The view behind a loader, for its counts and its store failures.
  RecordingBrowser& browser(size_t index);

  // Called, on the UI thread, for each response a view should have stored but did not.
  void OnStoreFailed(std::function<void(const StoreFailure&)> handler);
  // Records written and responses that failed to store, so far, over all views.
  size_t stores_done() const;
  size_t stores_failed() const;

  // Ends the pages under way as cancelled (later Loads end at once as cancelled), then every
  // view's stores (RecordingBrowser::FinishStores); the cache is free afterwards.
  void FinishStores();

 private:
  struct View;
  CrawlViews() = default;
  std::shared_ptr<BrowserSession> session_;
  std::vector<std::unique_ptr<View>> views_;
  std::function<void(const StoreFailure&)> on_store_failed_;
};

// A loader on a browser the caller owns, such as the capture window's: the crawl then walks the
// site in the view the user watches, with that view's own session.
std::unique_ptr<crawl::PageLoader> OpenPageLoader(RecordingBrowser& browser,
                                                  const VisitTiming& timing = {});

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CRAWL_VIEWS_H_
