#include "platform/browser/cache_store_queue.h"

#include <optional>
#include <utility>

namespace lanzhou {

OwnedBody OwnedBody::FromString(std::string text) {
  auto keeper = std::make_shared<const std::string>(std::move(text));
  return {*keeper, keeper};
}

CacheStoreQueue::CacheStoreQueue(std::filesystem::path folder, Poster post,
                                 std::function<void(const StoreFailure&)> on_failure,
                                 std::chrono::milliseconds lock_wait,
                                 std::chrono::milliseconds idle_hold)
    : folder_(std::move(folder)),
      shared_(SharedCacheWriter::For(folder_)),
      post_(std::move(post)),
      on_failure_(std::move(on_failure)),
      lock_wait_(lock_wait),
      idle_hold_(idle_hold) {
  worker_ = std::thread([this] { Work(); });
}

CacheStoreQueue::~CacheStoreQueue() { Finish(); }

void CacheStoreQueue::AddUrl(std::string address, CachedResponse response, OwnedBody body) {
  Job job;
  job.address = std::move(address);
  job.response = std::move(response);
  job.body = std::move(body);
  Queue(std::move(job));
}

void CacheStoreQueue::AddRedirect(std::string address, std::string target) {
  Job job;
  job.address = std::move(address);
  job.redirect = true;
  job.target = std::move(target);
  Queue(std::move(job));
}

void CacheStoreQueue::Queue(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closing_) {
      jobs_.push_back(std::move(job));
      ++shared_->jobs;
      ++pending_;
      wake_.notify_one();
      return;
    }
    ++failed_;
  }
  // Finished already: the response is reported, not dropped.
  post_([on_failure = on_failure_, address = job.address] {
    on_failure({address, "the browser cache was closed before the response arrived"});
  });
}

std::string CacheStoreQueue::open_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_error_;
}

size_t CacheStoreQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

size_t CacheStoreQueue::Stored() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stored_;
}

size_t CacheStoreQueue::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void CacheStoreQueue::WhenIdle(Task done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ > 0) {
      idle_waiters_.push_back(std::move(done));
      return;
    }
  }
  post_(std::move(done));
}

void CacheStoreQueue::Abandon(const std::string& reason) {
  std::deque<Job> dropped;
  std::vector<Task> waiters;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    dropped.swap(jobs_);
    pending_ -= dropped.size();
    failed_ += dropped.size();
    if (pending_ == 0) waiters.swap(idle_waiters_);
  }
  Dropped(dropped.size());
  for (const Job& job : dropped) {
    post_([on_failure = on_failure_, failure = StoreFailure{job.address, reason}] {
      on_failure(failure);
    });
  }
  for (Task& done : waiters) post_(std::move(done));
}

void CacheStoreQueue::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    closing_ = true;
    wake_.notify_one();
  }
  worker_.join();
}

void CacheStoreQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [this] { return closing_ || !jobs_.empty(); };
  for (;;) {
    if (holding_) {
      // The last job of the writer was this queue's: the cache stays held a while for the
      // next one, whichever queue it comes to, and goes unless one came to this queue.
      wake_.wait_for(lock, idle_hold_, ready);
      holding_ = false;
      if (jobs_.empty()) {
        lock.unlock();
        ReleaseIfIdle();
        lock.lock();
      }
    }
    wake_.wait(lock, ready);
    if (jobs_.empty()) return;  // closing, and everything queued is written
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    const CacheStatus status = Write(job);
    Completed(job, status);
    lock.lock();
  }
}

bool CacheStoreQueue::Abandoned() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return abandoned_;
}

CacheStatus CacheStoreQueue::Write(Job& job) {
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  for (;;) {
    if (std::optional<CacheStatus> status = TryWrite(job, deadline)) return *status;
    // Another process is writing; it lets the cache go once its own queues are empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One turn at the writer the queues of this process share: the job written or failed, or
// nothing while another process holds the cache and the wait for it goes on.
std::optional<CacheStatus> CacheStoreQueue::TryWrite(
    Job& job, std::chrono::steady_clock::time_point deadline) {
  std::lock_guard<std::mutex> turn(shared_->mutex);
  std::unique_ptr<UrlCacheWriter>& writer = shared_->writer;
  const bool opening = !writer || !writer->held();
  CacheStatus status;
  // Taken again, the cache reads its index again only when another process changed it.
  if (writer) {
    status = writer->Resume();
  } else {
    writer = UrlCacheWriter::Open(folder_, &status);
  }
  const bool held = writer && writer->held();
  if (!held && status.error == CacheError::kLocked && std::chrono::steady_clock::now() < deadline &&
      !Abandoned()) {
    return std::nullopt;
  }
  if (!held && status.message.empty()) status.message = "the browser cache cannot be opened";
  if (opening) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_error_ = held ? "" : status.message;
  }
  if (held && job.redirect) {
    status = writer->AddRedirect(job.address, job.target);
  } else if (held) {
    job.response.body = job.body.bytes;
    status = writer->AddUrl(job.address, job.response, nullptr);
  }
  // Nothing more to write for now: the cache is free for others before anyone is told, or
  // after a while when the queue keeps it for the next job.
  if (--shared_->jobs == 0 && held) {
    if (idle_hold_.count() > 0) {
      holding_ = true;
    } else {
      writer->Release();
    }
  }
  return status;
}

// Jobs dropped from the queue may have been the last ones any queue of the cache had.
void CacheStoreQueue::Dropped(size_t count) {
  if (count > 0 && shared_->jobs.fetch_sub(count) == count) ReleaseIfIdle();
}

void CacheStoreQueue::ReleaseIfIdle() {
  std::lock_guard<std::mutex> turn(shared_->mutex);
  if (shared_->jobs == 0 && shared_->writer) shared_->writer->Release();
}

void CacheStoreQueue::Completed(const Job& job, const CacheStatus& status) {
  std::vector<Task> waiters;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status.ok() ? ++stored_ : ++failed_;
    if (--pending_ == 0) waiters.swap(idle_waiters_);
  }
  if (!status.ok()) {
    post_([on_failure = on_failure_, failure = StoreFailure{job.address, status.message}] {
      on_failure(failure);
    });
  }
  for (Task& done : waiters) post_(std::move(done));
}

}  // namespace lanzhou
