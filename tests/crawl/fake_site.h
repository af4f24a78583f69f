// A site of the tests' own for the crawl loop: pages by address, each answering as told, and
// page loaders that open them and log every Load.
#ifndef TESTS_CRAWL_FAKE_SITE_H_
#define TESTS_CRAWL_FAKE_SITE_H_

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "crawl/page_loader.h"

namespace lanzhou::crawl::testing {

struct FakePage {
  PageOutcome outcome = PageOutcome::kLoaded;
  int status = 200;
  std::vector<std::string> links;
  std::string final_address;  // empty: the address itself
  // The first `busy_answers` loads answer `busy_status` with this Retry-After.
  int busy_answers = 0;
  int busy_status = 429;
  int retry_after_seconds = -1;
  // The load waits until the site is released or the loader cancelled.
  bool held = false;
};

class FakeSite {
 public:
  void Add(const std::string& address, FakePage page) { pages_[address] = std::move(page); }
  // Lets the held pages end (kLoaded).
  void Release();

  // Every Load in the order they began ("address" per attempt).
  std::vector<std::string> Loads();
  // Waits until `count` loads have begun.
  bool WaitForLoads(std::size_t count);

  PageResult Load(const std::string& address, const std::atomic<bool>& cancelled);

 private:
  friend class FakeLoader;
  std::map<std::string, FakePage> pages_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, int> attempts_;
  std::vector<std::string> loads_;
  bool released_ = false;
};

class FakeLoader : public PageLoader {
 public:
  explicit FakeLoader(FakeSite& site) : site_(site) {}
  PageResult Load(const std::string& address, std::chrono::milliseconds time_limit) override;
  void Cancel() override;
  void HandOver() override;
  int cancels() const { return cancels_.load(); }
  int handovers() const { return handovers_.load(); }
  std::chrono::milliseconds last_time_limit() const { return last_time_limit_; }

 private:
  FakeSite& site_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> cancels_{0};
  std::atomic<int> handovers_{0};
  std::chrono::milliseconds last_time_limit_{0};
};

}  // namespace lanzhou::crawl::testing

#endif  // TESTS_CRAWL_FAKE_SITE_H_
