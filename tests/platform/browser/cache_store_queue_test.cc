// The cache queue: writes on its worker in order, reports every failure, releases the cache.
#include "platform/browser/cache_store_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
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
