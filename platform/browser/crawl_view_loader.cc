#include "platform/browser/crawl_view_loader.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <utility>

#include "platform/toolkit/context_call.h"

namespace lanzhou {
namespace {

// How long a crawl thread waits beyond the page's time limit before it stops waiting for the
// UI thread: the visit itself ends at the limit plus a short grace, so this is reached only
// when the UI thread does not serve its main loop.
constexpr auto kUiSlack = std::chrono::seconds(30);
// Time limits beyond this are taken as this (a day), so that no deadline overflows.
constexpr std::chrono::milliseconds kLongestTimeLimit = std::chrono::hours(24);

crawl::PageResult Ended(crawl::PageOutcome outcome, std::string error) {
  crawl::PageResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

}  // namespace

// Where a Load waits for its page; the first result set is the one it gets.
struct ViewPageLoader::Waiter {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<crawl::PageResult> result;

  void Set(const crawl::PageResult& page) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!result) result = page;
    ready.notify_all();  // under the lock: the waiter may free this as soon as it sees it
  }
  bool done() {
    std::lock_guard<std::mutex> lock(mutex);
    return result.has_value();
  }
};

struct ViewPageLoader::Ui {
  RecordingBrowser& browser;
  VisitTiming timing;
  std::unique_ptr<PageVisit> visit;
  std::shared_ptr<Waiter> visit_waiter;  // the Load that the visit answers
  bool closed = false;
};

ViewPageLoader::ViewPageLoader(RecordingBrowser& browser, const VisitTiming& timing)
    : ui_(std::make_shared<Ui>(Ui{browser, timing, nullptr, nullptr, false})) {}

ViewPageLoader::~ViewPageLoader() { Close(); }

void ViewPageLoader::Close() {
  ui_->closed = true;
  ui_->visit.reset();  // a page under way ends as cancelled, and its Load returns
}

void ViewPageLoader::HandOver() {
  ui_->closed = true;
  if (ui_->visit) ui_->visit->Release();
  ui_->visit.reset();
}

crawl::PageResult ViewPageLoader::Load(const std::string& address,
                                       std::chrono::milliseconds time_limit) {
  GMainContext* ui_context = g_main_context_default();
  if (std::this_thread::get_id() == ui_thread_) {
    return Ended(crawl::PageOutcome::kFailed, "page loader called on the UI thread");
  }
  time_limit = std::clamp(time_limit, std::chrono::milliseconds(0), kLongestTimeLimit);
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = waiter;
  }
  std::weak_ptr<Ui> weak_ui = ui_;
  PostToContext(ui_context, [weak_ui, waiter, address, time_limit] {
    std::shared_ptr<Ui> ui = weak_ui.lock();
    if (!ui || ui->closed) return waiter->Set(Ended(crawl::PageOutcome::kCancelled, "closed"));
    if (waiter->done()) return;  // cancelled before it began
    ui->visit.reset();           // the page before, if it is somehow still under way
    ui->visit_waiter = waiter;
    ui->visit =
        std::make_unique<PageVisit>(ui->browser, address, time_limit, ui->timing,
                                    [waiter](const crawl::PageResult& r) { waiter->Set(r); });
  });
  std::unique_lock<std::mutex> lock(waiter->mutex);
  if (!waiter->ready.wait_for(lock, time_limit + kUiSlack,
                              [&] { return waiter->result.has_value(); })) {
    waiter->result = Ended(crawl::PageOutcome::kTimedOut, "the browser view did not answer");
  }
  crawl::PageResult result = std::move(*waiter->result);
  lock.unlock();
  std::lock_guard<std::mutex> guard(mutex_);
  if (waiting_ == waiter) waiting_.reset();
  return result;
}

void ViewPageLoader::Cancel() {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiter = waiting_;
  }
  if (!waiter) return;
  // The crawl thread goes on at once; the view stops on the UI thread.
  waiter->Set(Ended(crawl::PageOutcome::kCancelled, ""));
  std::weak_ptr<Ui> weak_ui = ui_;
  PostToContext(g_main_context_default(), [weak_ui, waiter] {
    std::shared_ptr<Ui> ui = weak_ui.lock();
    // Only the visit of the cancelled Load: the crawl thread may have begun the next one.
    if (ui && ui->visit && ui->visit_waiter == waiter) ui->visit->Cancel();
  });
}

}  // namespace lanzhou
