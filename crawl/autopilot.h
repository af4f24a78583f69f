// The autopilot: one crawl of a site in a view the caller already has (the capture window's),
// on a thread of its own, that can be stopped at any time and tells who is driving the view.
//
//   Autopilot pilot({.start = "http://site/", .loader = &loader, .on_progress = show});
//   ... pilot.IsOwnLoad("http://site/b.html")  // false: someone else navigated the view
//   pilot.Stop();  // any thread; returns at once
//   pilot.Join();  // waits for the crawl thread; quick once stopped (the load is cancelled)
//
// The crawl is the one of crawler.h with one loader: scope the start address's host (and its
// www. twin), robots.txt obeyed when a fetch is given, the limits of `settings`.
#ifndef CRAWL_AUTOPILOT_H_
#define CRAWL_AUTOPILOT_H_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "crawl/crawl_counts.h"
#include "crawl/crawler.h"
#include "crawl/page_loader.h"
#include "crawl/robots_cache.h"

namespace lanzhou::crawl {

// Pane text of the capture window's status bar (UTF-8):
// "自动浏览: 已打开 N 页，待打开 M 页", and "，失败 K 页" appended when pages failed.
std::string AutopilotStatusText(const CrawlCounts& counts);

class Autopilot {
 public:
  struct Job {
    std::string start;             // the address the crawl starts from
    PageLoader* loader = nullptr;  // required; must outlive the Autopilot
    bool obey_robots = true;       // read each host's robots.txt once and obey it
    RobotsFetch fetch_robots;      // empty: over HTTP, given up soon once stopped
    std::string robots_token = "lanzhou-crawl";
    CrawlSettings settings;
    // Called on the crawl thread after each page starts and ends; must not wait for the
    // thread that calls Stop or Join.
    std::function<void(const CrawlCounts&)> on_progress;
    // Called once on the crawl thread when the crawl has ended, by itself or stopped.
    std::function<void(const CrawlReport&)> on_end;
  };

  // Starts the crawl thread.
  explicit Autopilot(Job job);
  ~Autopilot();  // Stop() and Join()
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  // Opens no more pages and cancels the page under way. Any thread; does not wait.
  void Stop();
  // Waits for the crawl thread to end. Not from the crawl thread.
  void Join();
  bool stopped() const { return stop_.load(); }

  // Whether `address` is the page the crawl's loader is opening right now (compared
  // normalised): a load of any other address in the view is not the crawl's.
  bool IsOwnLoad(const std::string& address) const;

 private:
  class TrackingLoader;
  class Progress;
  RobotsFetch RobotsFetchOf();

  Job job_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<TrackingLoader> tracking_;
  std::unique_ptr<Progress> progress_;
  std::thread thread_;
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_AUTOPILOT_H_
