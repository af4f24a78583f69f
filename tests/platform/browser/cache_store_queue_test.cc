// The cache queue: writes on its worker in order, reports every failure, releases the cache.
#include "platform/browser/cache_store_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/urlcache/index_reader.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// Stands in for the UI thread: tasks posted by the worker are kept and run by the test.
class FakeUiThread {
 public:
  CacheStoreQueue::Poster Poster() {
    return [this](CacheStoreQueue::Task task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      posted_.notify_all();
    };
  }
  // Runs the tasks posted so far; waits for `at_least` of them in all first.
  void RunPosted(size_t at_least = 0) {
    std::vector<CacheStoreQueue::Task> tasks;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      posted_.wait(lock, [&] { return ran_ + tasks_.size() >= at_least; });
      tasks.swap(tasks_);
      ran_ += tasks.size();
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<CacheStoreQueue::Task> tasks_;
  size_t ran_ = 0;
};

struct Listed {
  IndexRecordType type;
  uint64_t size;
  std::string headers;
};

std::map<std::string, Listed> Records(const fs::path& index) {
  std::ifstream in(index, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, Listed> records;
  IndexHeader header;
  ReadIndex(data, &header, [&](const IndexRecord& r) {
    records[std::string(r.location)] = {r.type, r.file_size, std::string(r.headers)};
  });
  return records;
}

CachedResponse Html() {
  CachedResponse response;
  response.headers = {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}};
  return response;
}

TEST(CacheStoreQueue, WritesEveryJobThenReleasesTheCache) {
  testing::Sandbox box;
  FakeUiThread ui;
  std::vector<StoreFailure> failures;
  const fs::path cache = fs::path(box.path()) / "cache";
  {
    CacheStoreQueue queue(cache, ui.Poster(),
                          [&](const StoreFailure& f) { failures.push_back(f); });
    ASSERT_EQ(queue.open_error(), "");
    const std::string big(8 << 20, 'b');
    queue.AddUrl("http://s/big.bin", Html(), OwnedBody::FromString(big));
    queue.AddUrl("http://s/a.htm", Html(), OwnedBody::FromString("first"));
    queue.AddUrl("http://s/a.htm", Html(), OwnedBody::FromString("second!"));
    queue.AddRedirect("http://s/old", "http://s/a.htm");
    queue.Finish();
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(queue.Stored(), 4u);
    // The cache is free again, while the queue object still exists.
    CacheStatus status;
    EXPECT_TRUE(UrlCacheWriter::Open(cache, &status)) << status.message;
  }
  ui.RunPosted();
  EXPECT_TRUE(failures.empty());
  auto records = Records(cache / "index.dat");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records["http://s/big.bin"].size, 8u << 20);
  // Queued in order: the later body of an address replaces the earlier one.
  EXPECT_EQ(records["http://s/a.htm"].size, 7u);
  EXPECT_NE(records["http://s/a.htm"].headers.find("Content-Length: 7\r\n"), std::string::npos);
  EXPECT_EQ(records["http://s/a.htm"].headers.find("gzip"), std::string::npos);
  EXPECT_EQ(records["http://s/old"].type, IndexRecordType::kRedirect);
}

// The queues of one process that write one cache take turns at one writer: neither waits for
// the other to let the cache go (here none may wait at all), every record is in the index, and
// the cache is free again once neither has a job left, while both still exist.
TEST(CacheStoreQueue, QueuesOfOneCacheTakeTurnsAtOneWriter) {
  testing::Sandbox box;
  FakeUiThread ui;
  std::vector<StoreFailure> failures;
  const auto report = [&](const StoreFailure& f) { failures.push_back(f); };
  const fs::path cache = fs::path(box.path()) / "cache";
  const std::chrono::milliseconds no_wait(0);
  CacheStoreQueue first(cache, ui.Poster(), report, no_wait);
  CacheStoreQueue second(cache / "", ui.Poster(), report, no_wait);  // the same folder
  for (int i = 0; i < 60; ++i) {
    first.AddUrl("http://s/first/" + std::to_string(i), Html(), OwnedBody::FromString("one"));
    second.AddUrl("http://s/second/" + std::to_string(i), Html(), OwnedBody::FromString("two"));
  }
  second.AddRedirect("http://s/old", "http://s/first/0");
  int idle = 0;
  first.WhenIdle([&] { ++idle; });
  second.WhenIdle([&] { ++idle; });
  for (size_t posted = 1; idle < 2; ++posted) ui.RunPosted(posted);
  for (const StoreFailure& f : failures) ADD_FAILURE() << f.address << ": " << f.reason;
  EXPECT_EQ(first.Stored() + second.Stored(), 121u);
  {
    CacheStatus status;
    EXPECT_TRUE(UrlCacheWriter::Open(cache, &status)) << status.message;
  }
  auto records = Records(cache / "index.dat");
  EXPECT_EQ(records.size(), 121u);
  EXPECT_EQ(records["http://s/second/59"].size, 3u);
  EXPECT_EQ(records["http://s/old"].type, IndexRecordType::kRedirect);
}

// With a hold, the cache stays held after the last job for the next one, goes once the hold
// has passed with no job, and goes at once when the queue finishes.
TEST(CacheStoreQueue, KeepsTheCacheForTheHoldAfterTheLastJob) {
  testing::Sandbox box;
  FakeUiThread ui;
  const fs::path cache = fs::path(box.path()) / "cache";
  const auto open_other = [&] {
    CacheStatus status;
    return UrlCacheWriter::Open(cache, &status) != nullptr;
  };
  const auto write_one = [&](CacheStoreQueue& queue, const std::string& address) {
    bool idle = false;
    queue.AddUrl(address, Html(), OwnedBody::FromString("x"));
    queue.WhenIdle([&] { idle = true; });
    for (size_t posted = 1; !idle; ++posted) ui.RunPosted(posted);
  };
  {
    CacheStoreQueue queue(
        cache, ui.Poster(), [](const StoreFailure&) {}, std::chrono::seconds(30),
        std::chrono::minutes(10));
    write_one(queue, "http://s/a");
    EXPECT_FALSE(open_other());  // held for the next job
    write_one(queue, "http://s/b");
    queue.Finish();
    EXPECT_TRUE(open_other());
    EXPECT_EQ(queue.Stored(), 2u);
  }
  CacheStoreQueue queue(
      cache, ui.Poster(), [](const StoreFailure&) {}, std::chrono::seconds(30),
      std::chrono::milliseconds(20));
  write_one(queue, "http://s/c");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!open_other() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(open_other());  // free while the queue still exists
  EXPECT_EQ(Records(cache / "index.dat").size(), 3u);
}

// A cache folder whose index another writer holds open.
class CacheStoreQueueOnHeldCache : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheStatus status;
    other = UrlCacheWriter::Open(cache, &status);
    ASSERT_TRUE(other) << status.message;
  }
  testing::Sandbox box;
  const fs::path cache = fs::path(box.path()) / "cache";
  std::unique_ptr<UrlCacheWriter> other;
};

TEST_F(CacheStoreQueueOnHeldCache, ReportsEveryJobWhenTheCacheIsHeldByAnotherWriter) {
  FakeUiThread ui;
  std::vector<std::string> failed;
  CacheStoreQueue queue(
      cache, ui.Poster(),
      [&](const StoreFailure& f) {
        failed.push_back(f.address);
        EXPECT_FALSE(f.reason.empty());
      },
      std::chrono::milliseconds(0));
  queue.AddUrl("http://s/a.htm", Html(), OwnedBody::FromString("a"));
  queue.AddRedirect("http://s/old", "");
  queue.Finish();
  // A job that comes after the end is reported too.
  queue.AddUrl("http://s/late.htm", Html(), OwnedBody::FromString("late"));
  ui.RunPosted(3);
  EXPECT_EQ(failed,
            (std::vector<std::string>{"http://s/a.htm", "http://s/old", "http://s/late.htm"}));
  EXPECT_EQ(queue.Failed(), 3u);
  EXPECT_EQ(queue.Stored(), 0u);
  EXPECT_NE(queue.open_error(), "");
}

TEST_F(CacheStoreQueueOnHeldCache, WaitsForAnotherWriterToLetTheCacheGo) {
  FakeUiThread ui;
  std::vector<StoreFailure> failures;
  CacheStoreQueue queue(cache, ui.Poster(), [&](const StoreFailure& f) { failures.push_back(f); });
  queue.AddUrl("http://s/a.htm", Html(), OwnedBody::FromString("a"));
  EXPECT_EQ(queue.Pending(), 1u) << "written only once the other writer is gone";
  other.reset();
  queue.Finish();
  ui.RunPosted();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(queue.Stored(), 1u);
  EXPECT_EQ(Records(cache / "index.dat").count("http://s/a.htm"), 1u);
}

// An owner that cannot wait any longer: the queued jobs fail with its reason, and the job
// waiting for another writer's lock stops waiting (the lock wait here would outlast the suite).
TEST_F(CacheStoreQueueOnHeldCache, AbandonReportsWhatIsQueuedAndEndsTheWaitForTheLock) {
  FakeUiThread ui;
  std::map<std::string, std::string> failures;
  CacheStoreQueue queue(
      cache, ui.Poster(), [&](const StoreFailure& f) { failures[f.address] = f.reason; },
      std::chrono::hours(1));
  for (const char* address : {"http://s/a.htm", "http://s/b.htm", "http://s/c.htm"}) {
    queue.AddUrl(address, Html(), OwnedBody::FromString("body"));
  }
  bool idle = false;
  queue.WhenIdle([&] { idle = true; });
  queue.Abandon("closing");
  queue.Finish();  // returns: nothing waits for the lock any more
  ui.RunPosted(4);
  EXPECT_TRUE(idle);
  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_EQ(queue.Failed(), 3u);
  EXPECT_EQ(queue.Stored(), 0u);
  ASSERT_EQ(failures.size(), 3u);
  // The worker may have taken the first job before Abandon: that one fails as locked.
  EXPECT_EQ(failures["http://s/b.htm"], "closing");
  EXPECT_EQ(failures["http://s/c.htm"], "closing");
  EXPECT_TRUE(failures["http://s/a.htm"] == "closing" ||
              failures["http://s/a.htm"] == queue.open_error())
      << failures["http://s/a.htm"];
}

TEST(CacheStoreQueue, TellsWhenEverythingQueuedIsWritten) {
  testing::Sandbox box;
  FakeUiThread ui;
  CacheStoreQueue queue(fs::path(box.path()) / "cache", ui.Poster(), [](const StoreFailure&) {});
  int idle = 0;
  queue.WhenIdle([&] { ++idle; });  // nothing pending: told at once, through the UI thread
  EXPECT_EQ(idle, 0);
  ui.RunPosted(1);
  EXPECT_EQ(idle, 1);
  for (int i = 0; i < 50; ++i) {
    queue.AddUrl("http://s/" + std::to_string(i), Html(),
                 OwnedBody::FromString(std::string(1000, 'x')));
  }
  size_t pending_when_idle = 99;
  queue.WhenIdle([&] {
    ++idle;
    pending_when_idle = queue.Pending();
  });
  ui.RunPosted(2);
  EXPECT_EQ(idle, 2);
  EXPECT_EQ(pending_when_idle, 0u);
  EXPECT_EQ(queue.Stored(), 50u);
}

}  // namespace
}  // namespace lanzhou
