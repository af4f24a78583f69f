/*
 * Implements the fake site. Each Load logs its address and wakes waiters under one mutex, and
 * unknown addresses fail with 404. A page's busy answers come before its real one, counted per
 * address. A held page waits until Release or the calling loader's Cancel. Cancel sets the
 * loader's flag under the site's mutex, so a waiting load cannot miss the wake-up.
 */
#include "tests/crawl/fake_site.h"

namespace lanzhou::crawl::testing {

void FakeSite::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::vector<std::string> FakeSite::Loads() {
  std::lock_guard lock(mutex_);
  return loads_;
}

bool FakeSite::WaitForLoads(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return loads_.size() >= count; });
}

PageResult FakeSite::Load(const std::string& address, const std::atomic<bool>& cancelled) {
  std::unique_lock lock(mutex_);
  loads_.push_back(address);
  changed_.notify_all();
  auto found = pages_.find(address);
  if (found == pages_.end()) {
    return {.outcome = PageOutcome::kFailed, .status = 404, .error = "HTTP 404"};
  }
  const FakePage& page = found->second;
  // The count is read before it is incremented. With busy_answers 2, attempts 0 and 1 answer busy
  // and the third gets through.
  if (attempts_[address]++ < page.busy_answers) {
    return {.outcome = PageOutcome::kFailed,
            .status = page.busy_status,
            .retry_after_seconds = page.retry_after_seconds};
  }
  if (page.held) {
    changed_.wait(lock, [&] { return released_ || cancelled.load(); });
    // released_ is checked first, so if both happened the page loads rather than being cut short.
    if (!released_) return {.outcome = PageOutcome::kCancelled, .status = 200};
  }
  return {.outcome = page.outcome,
          .status = page.status,
          .final_address = page.final_address.empty() ? address : page.final_address,
          .links = page.links};
}

PageResult FakeLoader::Load(const std::string& address, std::chrono::milliseconds time_limit) {
  // The flag is cleared at each Load so an earlier Cancel does not end this one.
  cancelled_ = false;
  last_time_limit_ = time_limit;
  return site_.Load(address, cancelled_);
}

void FakeLoader::HandOver() {
  ++handovers_;
  Cancel();
}

void FakeLoader::Cancel() {
  ++cancels_;
  std::lock_guard lock(site_.mutex_);
  cancelled_ = true;
  site_.changed_.notify_all();
}

}  // namespace lanzhou::crawl::testing
