#include "crawl/autopilot.h"

#include <optional>
#include <utility>

#include "crawl/address.h"
#include "crawl/scope.h"

namespace lanzhou::crawl {

std::string AutopilotStatusText(const CrawlCounts& counts) {
  std::string text = "自动浏览: 已打开 " + std::to_string(counts.done) + " 页，待打开 " +
                     std::to_string(counts.queued) + " 页";
  if (counts.failed > 0) text += "，失败 " + std::to_string(counts.failed) + " 页";
  return text;
}

// The job's loader, remembering the address of the Load under way for IsOwnLoad.
class Autopilot::TrackingLoader : public PageLoader {
 public:
  explicit TrackingLoader(PageLoader& inner) : inner_(inner) {}

  PageResult Load(const std::string& address, std::chrono::milliseconds time_limit) override {
    SetCurrent(NormaliseAddress(address));
    PageResult result = inner_.Load(address, time_limit);
    SetCurrent(std::nullopt);
    return result;
  }
  void Cancel() override { inner_.Cancel(); }

  bool IsCurrent(const std::string& address) const {
    std::optional<std::string> normalised = NormaliseAddress(address);
    std::lock_guard<std::mutex> lock(mutex_);
    return current_.has_value() && normalised == current_;
  }

 private:
  void SetCurrent(std::optional<std::string> address) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(address);
  }

  PageLoader& inner_;
  mutable std::mutex mutex_;
  std::optional<std::string> current_;
};

class Autopilot::Progress : public CrawlObserver {
 public:
  explicit Progress(std::function<void(const CrawlCounts&)> report) : report_(std::move(report)) {}
  void PageStarted(const CrawlCounts& counts) override { Report(counts); }
  void PageFinished(const PageEvent&, const CrawlCounts& counts) override { Report(counts); }

 private:
  void Report(const CrawlCounts& counts) {
    if (report_) report_(counts);
  }
  std::function<void(const CrawlCounts&)> report_;
};

namespace {

// The site host of the start address; a start address that does not parse gives a scope that
// RunCrawl never consults, since it refuses the address first.
Scope SiteScope(const std::string& start) {
  std::optional<AddressParts> parts = ParseAddress(start);
  return Scope(parts.value_or(AddressParts{}), ScopeKind::kHost);
}

}  // namespace

Autopilot::Autopilot(Job job)
    : job_(std::move(job)),
      tracking_(std::make_unique<TrackingLoader>(*job_.loader)),
      progress_(std::make_unique<Progress>(job_.on_progress)) {
  // Stopped, the pilot gives the view back at once: the crawl cancels the page under way
  // (again and again, should a Load begin just as the stop came) instead of letting it end.
  job_.settings.stop_grace = std::chrono::milliseconds(0);
  thread_ = std::thread([this] {
    const Scope scope = SiteScope(job_.start);
    std::optional<RobotsCache> robots;
    if (job_.obey_robots) robots.emplace(RobotsFetchOf(), job_.robots_token);
    CrawlJob crawl{.start = job_.start,
                   .scope = &scope,
                   .robots = robots ? &*robots : nullptr,
                   .loaders = {tracking_.get()},
                   .settings = job_.settings,
                   .stop = &stop_,
                   .observer = progress_.get()};
    CrawlReport report = RunCrawl(crawl);
    if (job_.on_end) job_.on_end(report);
  });
}

RobotsFetch Autopilot::RobotsFetchOf() {
  if (job_.fetch_robots) return job_.fetch_robots;
  return [this](const std::string& address) { return FetchRobotsOverHttp(address, &stop_); };
}

Autopilot::~Autopilot() {
  Stop();
  Join();
}

void Autopilot::Stop() {
  stop_.store(true);
  tracking_->Cancel();
}

void Autopilot::Join() {
  if (thread_.joinable()) thread_.join();
}

bool Autopilot::IsOwnLoad(const std::string& address) const {
  return tracking_->IsCurrent(address);
}

}  // namespace lanzhou::crawl
