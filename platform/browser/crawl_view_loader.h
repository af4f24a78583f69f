// A crawl::PageLoader on a RecordingBrowser's view: a crawl thread hands it addresses, the view
// opens them on the UI thread (crawl_page_visit.h says what happens there) and records what it
// loads as it always does, and the crawl thread waits for each page's outcome. The view may be
// a hidden one of the crawl's own (crawl_views.h) or the one the user watches in the capture
// window.
//
//   ViewPageLoader loader(browser);                       // UI thread
//   ... on a crawl thread:
//   crawl::PageResult page = loader.Load(address, std::chrono::seconds(30));
//
// Threads: construct and destroy on the UI thread (the thread of the default GLib main
// context, which must keep running while pages load); Load from one other thread at a time,
// never the UI thread (it would wait for itself: such a call fails at once); Cancel from any
// thread. Destroying the loader cancels the page under way, and its Load returns.
#ifndef PLATFORM_BROWSER_CRAWL_VIEW_LOADER_H_
#define PLATFORM_BROWSER_CRAWL_VIEW_LOADER_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "crawl/page_loader.h"
#include "platform/browser/crawl_page_visit.h"
#include "platform/browser/recording_browser.h"

namespace lanzhou {

class ViewPageLoader : public crawl::PageLoader {
 public:
  // `browser` must outlive the loader. While a page loads, the loader follows the view's
  // signals beside the browser's own handlers, which it leaves as they are.
  explicit ViewPageLoader(RecordingBrowser& browser, const VisitTiming& timing = {});
  ~ViewPageLoader() override;

  crawl::PageResult Load(const std::string& address, std::chrono::milliseconds time_limit) override;
  void Cancel() override;

  // UI thread: cancels the page under way; every later Load ends at once as cancelled. For an
  // owner that is about to close the view.
  void Close();
  // UI thread: the page under way ends as cancelled without its load being stopped, so that a
  // navigation the user began in the view goes on as the user asked (a form sent stays a POST);
  // every later Load ends at once as cancelled.
  void HandOver() override;

 private:
  struct Waiter;
  struct Ui;

  const std::thread::id ui_thread_ = std::this_thread::get_id();
  std::shared_ptr<Ui> ui_;  // touched on the UI thread only; tasks posted there hold it weakly
  std::mutex mutex_;
  std::shared_ptr<Waiter> waiting_;  // the Load under way
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CRAWL_VIEW_LOADER_H_
