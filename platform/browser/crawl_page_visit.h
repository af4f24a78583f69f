// One page that a crawl view opens, followed on the UI thread from the navigation to the
// outcome: the document's answer, the load's end, the network going quiet, the page behaviours
// (crawl/behaviours/page_behaviours.js: scrolling a step at a time, the network going quiet
// after each step, then the extra images), quiet again if they asked for anything, then the
// links of the rendered document (collect_links.js). Both scripts run in the crawl's isolated
// script world. The first step of the scrolling runs while the network goes quiet after the
// load, each time no request is running any more (a few times at most; it is taken again after
// the quiet when a request started or ended since it began), so that a page no taller than the
// view, which needs no more steps, waits for its renderings and for the quiet at once.
//
// The network counts as quiet once the load has ended, no request of the visit is running and
// none has started or ended for a short while: a page script that starts a request when
// another one ends (a promise, a timer of 0) has started it by then. The visit follows the
// view's own request events for this, so it waits no longer than the page keeps the network
// busy.
//
// A document that answers 4xx or 5xx, or that is no page the view can show, is not taken in
// (so nothing of it is loaded or recorded); a network or TLS failure ends the visit as failed.
// When the time limit passes first, the links of what has been rendered by then are collected
// all the same (within a short grace), the load is stopped, and the visit ends as timed out. A
// page whose process does not answer even then (a script that never returns) has its process
// ended, so that the view's next page gets a new one.
//
// Threads: UI thread only; `done` runs on it, once, and never inside the constructor.
#ifndef PLATFORM_BROWSER_CRAWL_PAGE_VISIT_H_
#define PLATFORM_BROWSER_CRAWL_PAGE_VISIT_H_

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crawl/page_loader.h"
#include "platform/browser/recording_browser.h"

namespace lanzhou {

// How long each step of a visit may take; the visit's own time limit bounds them all.
struct VisitTiming {
  // The network counts as quiet once no request has started or ended for this long (and none
  // is running).
  std::chrono::milliseconds quiet{50};
  // The longest wait for quiet, after the load and after the behaviours: a page that polls or
  // streams for ever is taken as it is then.
  std::chrono::milliseconds settle_limit{8000};
  // The longest wait, after a step of the scrolling, for the requests that step started.
  std::chrono::milliseconds step_settle_limit{2000};
  // The most steps of the scrolling (a feed without end grows at each).
  int max_scroll_steps = 60;
  // The longest the page behaviours may take (scrolling and the extra images).
  std::chrono::milliseconds behaviour_limit{20000};
  // How long collecting the links may take once the time limit has passed.
  std::chrono::milliseconds collect_grace{3000};
  // The most links taken from one page (collect_links.js bounds their total length as well);
  // 0: the visit collects none and ends once the page has settled (the check of a copy needs
  // the page's requests, not its links).
  size_t max_links = 20000;
};

class PageVisit {
 public:
  using Done = std::function<void(crawl::PageResult)>;

  // Starts loading `address` in `browser`'s view, which must outlive the visit.
  PageVisit(RecordingBrowser& browser, const std::string& address,
            std::chrono::milliseconds time_limit, const VisitTiming& timing, Done done);
  // A visit still under way ends as cancelled (its `done` is called).
  ~PageVisit();
  PageVisit(const PageVisit&) = delete;
  PageVisit& operator=(const PageVisit&) = delete;

  // Ends the visit at once as cancelled and stops the load.
  void Cancel();
  // Ends the visit at once as cancelled and leaves the view's loading as it is: a navigation
  // that someone else began in the view goes on.
  void Release();
  bool finished() const { return phase_ == Phase::kDone; }

 private:
  enum class Phase {
    kLoading,
    kSettling,
    kScrolling,      // a step of the scrolling is under way
    kStepSettling,   // between two steps: the requests of the step end
    kExtras,         // the extra images and lazy content
    kSettlingAgain,  // the requests of the behaviours end
    kCollecting,
    kDone
  };
  using Clock = std::chrono::steady_clock;
  struct ScriptCall;
  struct Signals;
  friend struct Signals;

  void Enter(Phase phase);
  void Tick();
  bool Settling() const;
  void CheckQuiet();
  void Settled();
  void TimeUp();
  std::chrono::milliseconds BehaviourBudget() const;
  void BeginBehaviours();
  void RestartFirstStep();
  void StartFirstStep();
  void TakeFirstStep();
  void ScrollStep();
  void CallStep();
  void StepDone(JSCValue* value);
  void TakeStep(const std::vector<double>& step);
  void RunExtras();
  void ExtrasDone(JSCValue* value);
  void Collect();
  void CallScript(const std::string& body, GVariant* arguments, void (PageVisit::*then)(JSCValue*));
  void RequestStarted(unsigned serial);
  void RequestEnded(unsigned serial);
  void LinksCollected(JSCValue* value);
  void Fail(int status, std::string error, int retry_after_seconds = -1);
  void Finish(crawl::PageOutcome outcome);

  RecordingBrowser& browser_;
  WebKitWebView* view_;
  VisitTiming timing_;
  Done done_;
  Phase phase_ = Phase::kLoading;
  Clock::time_point deadline_;
  Clock::time_point phase_start_;
  Clock::time_point collect_deadline_;
  Clock::time_point behaviours_start_;
  Clock::time_point last_request_event_;  // the last start or end of a request of the visit
  bool started_ = false;                  // the engine has started our navigation
  bool committed_ = false;                // a document of ours is in the view
  bool timed_out_ = false;
  int generation_ = 0;  // counts documents: a script's answer about an older one is stale
  // Requests started during this visit that have not ended, by their serial number (the
  // order they started in). The browser's own count would also hold requests of an earlier
  // page whose process was ended, which never end.
  std::set<unsigned> requests_running_;
  unsigned requests_started_ = 0;
  // The serial number from which requests count for the quiet being waited for: 0 after the
  // load and the behaviours, the first of the step after a step of the scrolling.
  unsigned quiet_from_ = 0;
  unsigned behaviours_from_ = 0;  // the first request the behaviours started
  // The first step of the scrolling, begun while the network goes quiet after the load
  // (BeginBehaviours): waiting for the requests running to end, running, or answered.
  enum class FirstStep { kNone, kWaiting, kRunning, kAnswered };
  FirstStep first_step_ = FirstStep::kNone;
  std::vector<double> first_step_answer_;
  Clock::time_point first_step_start_;
  bool first_step_quiet_ = false;  // no request of the visit was running as it began
  int first_step_starts_ = 0;
  int scroll_steps_ = 0;
  double scroll_y_ = 0;
  double scroll_height_ = -1;
  guint timer_ = 0;
  guint quiet_timer_ = 0;
  GCancellable* cancellable_;
  crawl::PageResult result_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CRAWL_PAGE_VISIT_H_
