// The capture window's autopilot: the toggle button 自动浏览 starts a crawl of the site in the
// window's own browser (crawl/autopilot.h) and stops it.
//
//  - pressed: the crawl starts from the browser's address, on a thread of its own, with a
//    page loader on the window's browser; every page that starts or ends shows
//    "自动浏览: 已打开 N 页，待打开 M 页" (and the failures) in pane 1;
//  - pressed again, a load in the browser that the crawl did not start (the user clicked a
//    link or sent a form), or the window closing: the crawl stops; the button is released. A
//    load of the user's is left to go on as it began: the crawl's loader hands the view over
//    without stopping it. When the crawl ends by itself the button is released too, and the
//    last count stays in the pane.
//
// Threads: every member runs on the UI thread. The crawl thread never waits for the UI thread:
// its counts reach it through `post`, so stopping (which waits for the crawl thread) is quick.
#ifndef CAPTURE_WINDOW_AUTOPILOT_CONTROL_H_
#define CAPTURE_WINDOW_AUTOPILOT_CONTROL_H_

#include <functional>
#include <memory>

#include "crawl/autopilot.h"
#include "crawl/crawler.h"
#include "crawl/page_loader.h"
#include "crawl/robots_cache.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

// What the program gives the capture window for its autopilot.
struct AutopilotSeam {
  // UI thread: a page loader on the capture window's browser control, which must outlive it;
  // null when there is none. Empty: the button releases itself and nothing happens.
  std::function<std::unique_ptr<crawl::PageLoader>()> open_loader;
  // Any thread: runs the task later on the UI thread and returns without waiting.
  std::function<void(std::function<void()>)> post;
  // UI thread: the address the view's latest navigation asked for, which the load-started
  // event may not name yet (it can still name the page shown); empty function or text: the
  // event's address counts.
  std::function<std::string()> requested_address;
  // robots.txt: obeyed, read over HTTP unless `fetch_robots` is given.
  bool obey_robots = true;
  crawl::RobotsFetch fetch_robots;
  crawl::CrawlSettings settings;
};

// The autopilot of the capture windows the program shows (ShowCaptureWindow): installed once
// at start-up, before any window is shown, by the program that has a browser engine
// (autopilot_engine.h); empty until then, so the button only releases itself.
void SetProgramAutopilot(AutopilotSeam seam);
const AutopilotSeam& ProgramAutopilot();

class AutopilotControl {
 public:
  // `show` puts a text (GBK) in the status bar's message pane.
  AutopilotControl(Toolkit& toolkit, AutopilotSeam seam, std::function<void(const Text&)> show);
  ~AutopilotControl();  // Stop()
  AutopilotControl(const AutopilotControl&) = delete;
  AutopilotControl& operator=(const AutopilotControl&) = delete;

  // The button was clicked: starts or stops as its state says.
  void OnClicked();
  // The browser began loading `args.text`: a load the crawl did not start stops it and keeps
  // going.
  void OnLoadStarted(const EventArgs& args);
  // Stops the crawl, waits for its thread and lets the loader go; releases the button while
  // the window is there. Nothing when no crawl runs.
  void Stop();
  bool running() const { return pilot_ != nullptr; }

 private:
  struct Run;
  void Start();
  void Ended(const Run* run);
  void ReleaseButton();

  Toolkit& toolkit_;
  AutopilotSeam seam_;
  std::function<void(const Text&)> show_;
  std::shared_ptr<Run> run_;  // posted tasks hold it weakly: those of an ended run do nothing
  std::unique_ptr<crawl::PageLoader> loader_;
  std::unique_ptr<crawl::Autopilot> pilot_;
};

}  // namespace lanzhou

#endif  // CAPTURE_WINDOW_AUTOPILOT_CONTROL_H_
