#include "crawl/crawler.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "crawl/logout_rule.h"

namespace lanzhou::crawl {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kIdle = Clock::time_point::max();
// How often the supervising thread looks at the stop request and the loads under way.
constexpr std::chrono::milliseconds kTick{50};
constexpr std::chrono::seconds kCancelRepeat{1};

struct Taken {
  FrontierEntry entry;
  std::size_t sequence = 0;
};

// A page whose links wait for their turn to join the frontier.
struct Finished {
  int depth = 0;
  std::string final_address;  // normalised; empty when there is none
  std::vector<std::string> links;
};

bool IsRetryable(const PageResult& r) {
  return r.outcome == PageOutcome::kFailed && (r.status == 429 || r.status == 503) &&
         r.retry_after_seconds >= 0;
}

std::string Reason(const PageResult& r) {
  if (!r.error.empty()) return r.error;
  return r.status != 0 ? "HTTP " + std::to_string(r.status) : "no response";
}

class Crawl {
 public:
  explicit Crawl(const CrawlJob& job) : job_(job), frontier_(job.settings.limits) {}
  CrawlReport Run();

 private:
  bool StopRequested() const { return job_.stop != nullptr && job_.stop->load(); }
  bool Refuse(StartRefusal refusal) {
    report_.refusal = refusal;
    return false;
  }
  bool QueueStart();
  void Work(std::size_t worker);
  bool Take(Taken& taken);
  bool Begin(std::size_t worker, const Taken& taken);
  bool Pause(std::chrono::milliseconds duration);
  PageResult LoadWithRetries(std::size_t worker, const std::string& address);
  void SetLoadBegan(std::size_t worker, Clock::time_point when);
  std::vector<std::string> FollowedLinks(const PageResult& result, const std::string& address);
  void Finish(std::size_t worker, const Taken& taken, const PageResult& result,
              std::vector<std::string> links);
  void Count(const Taken& taken, const PageResult& result);
  void Abandon(const Taken& taken);
  void Commit();
  void Supervise();
  CrawlCounts Counts() const;

  const CrawlJob& job_;
  const Clock::time_point began_ = Clock::now();
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Frontier frontier_;
  std::size_t next_sequence_ = 0;
  std::size_t next_commit_ = 0;
  std::size_t in_flight_ = 0;
  std::size_t workers_left_ = 0;
  std::map<std::size_t, Finished> finished_;
  // By the order the pages were taken, which views may begin in another order.
  std::map<std::size_t, std::string> opened_;
  std::map<std::size_t, CrawlFailure> failures_;
  std::vector<Clock::time_point> load_began_;  // per worker; kIdle while it loads nothing
  // Per worker: when its current Load was last cancelled. A Cancel that comes just before the
  // Load begins is lost, so it is repeated while the Load goes on.
  std::vector<std::optional<Clock::time_point>> cancelled_;
  std::string current_;
  CrawlReport report_;
};

bool Crawl::QueueStart() {
  const std::optional<AddressParts> start = ParseAddress(job_.start);
  if (!start) return Refuse(StartRefusal::kBadAddress);
  if (!job_.scope->Contains(*start)) return Refuse(StartRefusal::kOutOfScope);
  if (job_.robots != nullptr && !job_.robots->Allows(*start)) {
    report_.refusal_reason = job_.robots->Unreachable(*start);
    return Refuse(report_.refusal_reason.empty() ? StartRefusal::kRobots
                                                 : StartRefusal::kRobotsUnreachable);
  }
  frontier_.Add(start->Text(), 0);
  for (const std::string& seed : job_.seeds) {
    const std::optional<AddressParts> parts = ParseAddress(seed);
    if (!parts || !job_.scope->Contains(*parts)) continue;
    if (job_.robots != nullptr && !job_.robots->Allows(*parts)) continue;
    frontier_.Add(parts->Text(), 0);
  }
  return true;
}

CrawlCounts Crawl::Counts() const {
  return {.done = report_.pages(),
          .queued = frontier_.queued(),
          .failed = failures_.size(),
          .seconds = std::chrono::duration<double>(Clock::now() - began_).count(),
          .current = current_};
}

// Waits for an address; false when the crawl is over for this thread: the stop request came,
// or the frontier is empty with no page left under way to fill it.
bool Crawl::Take(Taken& taken) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (StopRequested()) {
      if (frontier_.queued() > 0 || in_flight_ > 0) report_.stopped = true;
      return false;
    }
    if (std::optional<FrontierEntry> entry = frontier_.Next()) {
      taken = {std::move(*entry), next_sequence_++};
      ++in_flight_;
      return true;
    }
    if (in_flight_ == 0) return false;
    changed_.wait(lock);
  }
}

// Marks the page as opened; false when the stop request came first.
bool Crawl::Begin(std::size_t worker, const Taken& taken) {
  std::lock_guard lock(mutex_);
  if (StopRequested()) {
    report_.stopped = true;
    return false;
  }
  load_began_[worker] = Clock::now();
  cancelled_[worker].reset();
  current_ = taken.entry.address;
  opened_[taken.sequence] = taken.entry.address;
  if (job_.observer != nullptr) job_.observer->PageStarted(Counts());
  return true;
}

// Sleeps for `duration` unless the stop request comes; false when it came.
bool Crawl::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, duration, [this] { return StopRequested(); });
}

void Crawl::SetLoadBegan(std::size_t worker, Clock::time_point when) {
  std::lock_guard lock(mutex_);
  load_began_[worker] = when;
}

PageResult Crawl::LoadWithRetries(std::size_t worker, const std::string& address) {
  PageLoader& loader = *job_.loaders[worker];
  for (int attempt = 0;; ++attempt) {
    PageResult result = loader.Load(address, job_.settings.page_time_limit);
    if (!IsRetryable(result) || attempt >= job_.settings.max_retries || StopRequested()) {
      return result;
    }
    const std::chrono::seconds wait(result.retry_after_seconds);
    if (wait > job_.settings.max_retry_wait) {
      result.error = Reason(result) + ", asked to wait " + std::to_string(wait.count()) + " s";
      return result;
    }
    SetLoadBegan(worker, kIdle);
    if (!Pause(wait)) return result;
    SetLoadBegan(worker, Clock::now());
  }
}

// The page's links that the crawl follows, normalised: in scope, no logout, allowed by
// robots.txt. None when the page did not load, or when a redirect took it out of scope.
std::vector<std::string> Crawl::FollowedLinks(const PageResult& result,
                                              const std::string& address) {
  if (result.outcome != PageOutcome::kLoaded && result.outcome != PageOutcome::kTimedOut) return {};
  const std::string& base = result.final_address.empty() ? address : result.final_address;
  const std::optional<AddressParts> base_parts = ParseAddress(base);
  if (!base_parts || !job_.scope->Contains(*base_parts)) return {};
  std::vector<std::string> links;
  std::unordered_set<std::string> listed;
  for (const std::string& link : result.links) {
    const std::optional<std::string> resolved = ResolveAddress(base, link);
    if (!resolved || !listed.insert(*resolved).second) continue;
    const std::optional<AddressParts> parts = ParseAddress(*resolved);
    if (!parts || !job_.scope->Contains(*parts) || IsLogoutAddress(*parts)) continue;
    if (job_.robots != nullptr && !job_.robots->Allows(*parts)) continue;
    links.push_back(*resolved);
  }
  return links;
}

void Crawl::Count(const Taken& taken, const PageResult& result) {
  switch (result.outcome) {
    case PageOutcome::kLoaded:
      ++report_.loaded;
      break;
    case PageOutcome::kTimedOut:
      ++report_.timed_out;
      break;
    case PageOutcome::kCancelled:
      ++report_.cut_short;
      break;
    case PageOutcome::kFailed:
      failures_[taken.sequence] = {taken.entry.address, Reason(result), result.status};
      break;
  }
}

PageEvent::Kind KindOf(PageOutcome outcome) {
  switch (outcome) {
    case PageOutcome::kLoaded:
      return PageEvent::Kind::kLoaded;
    case PageOutcome::kTimedOut:
      return PageEvent::Kind::kTimedOut;
    case PageOutcome::kCancelled:
      return PageEvent::Kind::kCancelled;
    case PageOutcome::kFailed:
      break;
  }
  return PageEvent::Kind::kFailed;
}

void Crawl::Finish(std::size_t worker, const Taken& taken, const PageResult& result,
                   std::vector<std::string> links) {
  std::lock_guard lock(mutex_);
  --in_flight_;
  load_began_[worker] = kIdle;
  Count(taken, result);
  Finished& finished = finished_[taken.sequence];
  finished.depth = taken.entry.depth;
  finished.links = std::move(links);
  if (std::optional<std::string> final_address = NormaliseAddress(result.final_address)) {
    finished.final_address = *final_address;
  }
  Commit();
  if (job_.observer != nullptr) {
    job_.observer->PageFinished({taken.entry.address, KindOf(result.outcome), Reason(result)},
                                Counts());
  }
  changed_.notify_all();
}

// A page taken but never opened, since the stop request came first.
void Crawl::Abandon(const Taken& taken) {
  std::lock_guard lock(mutex_);
  --in_flight_;
  finished_[taken.sequence].depth = taken.entry.depth;
  Commit();
  report_.stopped = true;
  changed_.notify_all();
}

// Adds the links of the finished pages to the frontier in the order the pages were taken.
void Crawl::Commit() {
  for (auto next = finished_.find(next_commit_); next != finished_.end();
       next = finished_.find(++next_commit_)) {
    if (!next->second.final_address.empty()) frontier_.MarkSeen(next->second.final_address);
    for (const std::string& link : next->second.links) frontier_.Add(link, next->second.depth + 1);
    finished_.erase(next);
  }
}

void Crawl::Work(std::size_t worker) {
  Taken taken;
  bool first = true;
  while (Take(taken)) {
    const bool paused = first || job_.settings.delay.count() <= 0 || Pause(job_.settings.delay);
    first = false;
    if (!paused || !Begin(worker, taken)) {
      Abandon(taken);
      break;
    }
    PageResult result = LoadWithRetries(worker, taken.entry.address);
    Finish(worker, taken, result, FollowedLinks(result, taken.entry.address));
  }
  std::lock_guard lock(mutex_);
  --workers_left_;
  changed_.notify_all();
}

// On the calling thread while the crawl threads work: passes the stop request on to them,
// and cancels a Load that runs well past its time limit, or past the grace after the stop.
void Crawl::Supervise() {
  std::optional<Clock::time_point> stop_deadline;
  std::unique_lock lock(mutex_);
  while (workers_left_ > 0) {
    changed_.wait_for(lock, kTick);
    const Clock::time_point now = Clock::now();
    if (!stop_deadline && StopRequested()) {
      stop_deadline = now + job_.settings.stop_grace;
      changed_.notify_all();
    }
    std::vector<PageLoader*> to_cancel;
    for (std::size_t w = 0; w < load_began_.size(); ++w) {
      if (load_began_[w] == kIdle || (cancelled_[w] && now - *cancelled_[w] < kCancelRepeat)) {
        continue;
      }
      const bool overdue =
          now - load_began_[w] > job_.settings.page_time_limit + job_.settings.load_grace;
      if (overdue || (stop_deadline && now > *stop_deadline)) {
        cancelled_[w] = now;
        to_cancel.push_back(job_.loaders[w]);
      }
    }
    if (to_cancel.empty()) continue;
    lock.unlock();
    for (PageLoader* loader : to_cancel) loader->Cancel();
    lock.lock();
  }
}

CrawlReport Crawl::Run() {
  const std::size_t views = job_.loaders.size();
  if (!QueueStart() || views == 0) return report_;
  workers_left_ = views;
  load_began_.assign(views, kIdle);
  cancelled_.assign(views, std::nullopt);
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < views; ++w) threads.emplace_back([this, w] { Work(w); });
  Supervise();
  for (std::thread& thread : threads) thread.join();
  for (auto& [sequence, address] : opened_) report_.opened.push_back(std::move(address));
  for (auto& [sequence, failure] : failures_) report_.failures.push_back(std::move(failure));
  report_.seconds = std::chrono::duration<double>(Clock::now() - began_).count();
  return report_;
}

}  // namespace

CrawlReport RunCrawl(const CrawlJob& job) { return Crawl(job).Run(); }

}  // namespace lanzhou::crawl
