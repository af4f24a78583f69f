// Writes responses into the browser cache on a worker thread of its own, so that storing a
// large body never holds up the thread that browses. Jobs are written in the order they are
// queued, one at a time. The queues of this process that write one cache take turns at one
// writer (shared_cache_writer.h), which holds the cache's lock only while any of them has jobs
// to write and lets it go as soon as none is left, so that other programs can write it in turn
// and the cache-clearing command can empty it between loads. The writer keeps what it knew of
// the index meanwhile and takes it up again as it was when no one else wrote the cache.
// When another process holds the cache, the queue waits for it up to `lock_wait`. With an
// `idle_hold`, the cache stays held that long after the last job before it goes, for a cache
// that no other program writes (a crawl's own, whose views store something every few
// milliseconds, each time taking the cache again otherwise).
//
// Threads: construct, queue and finish on one thread (the UI thread). `post` is called from
// the worker thread and must run the task it is given later on the UI thread; the failure
// and idle callbacks run inside those tasks.
#ifndef PLATFORM_BROWSER_CACHE_STORE_QUEUE_H_
#define PLATFORM_BROWSER_CACHE_STORE_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/browser/shared_cache_writer.h"
#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {

// A body and whatever keeps its bytes alive (a std::string, a buffer of the engine's).
struct OwnedBody {
  std::string_view bytes;
  std::shared_ptr<const void> keeper;
  static OwnedBody FromString(std::string text);
};

// A response that could not be written into the cache.
struct StoreFailure {
  std::string address;
  std::string reason;  // for the user: what went wrong, in English from the cache writer
};

class CacheStoreQueue {
 public:
  using Task = std::function<void()>;
  using Poster = std::function<void(Task)>;

  // Writes into the cache in `folder`, created when missing. A job for which the cache cannot
  // be opened (another writer holds it longer than `lock_wait`, the disk refuses) fails with
  // that reason.
  CacheStoreQueue(std::filesystem::path folder, Poster post,
                  std::function<void(const StoreFailure&)> on_failure,
                  std::chrono::milliseconds lock_wait = std::chrono::seconds(30),
                  std::chrono::milliseconds idle_hold = std::chrono::milliseconds(0));
  ~CacheStoreQueue();  // Finish()
  CacheStoreQueue(const CacheStoreQueue&) = delete;
  CacheStoreQueue& operator=(const CacheStoreQueue&) = delete;

  // Why the cache could not be opened the last time it was needed; empty when it opened.
  std::string open_error() const;

  // Queues a URL record with its body. `response.body` is replaced by `body`.
  void AddUrl(std::string address, CachedResponse response, OwnedBody body);
  // Queues a redirect record.
  void AddRedirect(std::string address, std::string target);

  // Jobs queued and not yet written.
  size_t Pending() const;
  // Records written and jobs that failed so far.
  size_t Stored() const;
  size_t Failed() const;

  // Runs `done` on the UI thread (through `post`) once no job is pending; at once, through
  // `post`, when none is pending now.
  void WhenIdle(Task done);

  // Gives up on the jobs that are queued and not yet being written: each fails with
  // `reason`, reported through `post` as any failure is. From then on no job waits for another
  // writer to let the cache go, so a job that is waiting for it now fails soon as locked.
  // For an owner that cannot wait any longer (a view that is closing).
  void Abandon(const std::string& reason);

  // Writes every queued job and lets the cache go. Later jobs fail as "closed". Blocks until
  // the writes are done.
  void Finish();

 private:
  struct Job {
    std::string address;
    bool redirect = false;
    std::string target;
    CachedResponse response;
    OwnedBody body;
  };
  void Queue(Job job);
  void Work();
  CacheStatus Write(Job& job);
  std::optional<CacheStatus> TryWrite(Job& job, std::chrono::steady_clock::time_point deadline);
  void Dropped(size_t count);
  void ReleaseIfIdle();
  bool Abandoned() const;
  void Completed(const Job& job, const CacheStatus& status);

  const std::filesystem::path folder_;
  const std::shared_ptr<SharedCacheWriter> shared_;
  Poster post_;
  std::function<void(const StoreFailure&)> on_failure_;
  const std::chrono::milliseconds lock_wait_;
  const std::chrono::milliseconds idle_hold_;
  bool holding_ = false;  // the worker's: it keeps the cache for the next job
  std::string open_error_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  size_t pending_ = 0;
  size_t stored_ = 0;
  size_t failed_ = 0;
  bool closing_ = false;
  bool abandoned_ = false;  // no more waiting for another writer
  std::vector<Task> idle_waiters_;
  std::thread worker_;
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CACHE_STORE_QUEUE_H_
