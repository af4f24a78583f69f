#include "platform/browser/cache_store_queue.h"

#include <utility>

namespace lanzhou {

OwnedBody OwnedBody::FromString(std::string text) {
  auto keeper = std::make_shared<const std::string>(std::move(text));
  return {*keeper, keeper};
}

CacheStoreQueue::CacheStoreQueue(std::filesystem::path folder, Poster post,
                                 std::function<void(const StoreFailure&)> on_failure,
                                 std::chrono::milliseconds lock_wait)
    : folder_(std::move(folder)),
      post_(std::move(post)),
      on_failure_(std::move(on_failure)),
      lock_wait_(lock_wait) {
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
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // closing, and everything queued is written
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    const CacheStatus status = Write(job);
    lock.lock();
    const bool last = jobs_.empty();  // asked after the write: Abandon() may have emptied it
    lock.unlock();
    // Nothing more to write for now: the cache is free for others before anyone is told.
    if (last && writer_) writer_->Release();
    Completed(job, status);
    lock.lock();
  }
}

CacheStatus CacheStoreQueue::OpenCache() {
  const auto deadline = std::chrono::steady_clock::now() + lock_wait_;
  CacheStatus status;
  for (;;) {
    // Taken again, the cache reads its index again only when another writer changed it.
    if (writer_) {
      status = writer_->Resume();
    } else {
      writer_ = UrlCacheWriter::Open(folder_, &status);
    }
    if (Held() || status.error != CacheError::kLocked ||
        std::chrono::steady_clock::now() >= deadline || Abandoned()) {
      break;
    }
    // Another browser is writing; it lets the cache go once its own queue is empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!Held() && status.message.empty()) status.message = "the browser cache cannot be opened";
  std::lock_guard<std::mutex> lock(mutex_);
  open_error_ = Held() ? "" : status.message;
  return status;
}

bool CacheStoreQueue::Abandoned() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return abandoned_;
}

bool CacheStoreQueue::Held() const { return writer_ && writer_->held(); }

CacheStatus CacheStoreQueue::Write(Job& job) {
  if (!Held()) {
    const CacheStatus opened = OpenCache();
    if (!Held()) return opened;
  }
  if (job.redirect) return writer_->AddRedirect(job.address, job.target);
  job.response.body = job.body.bytes;
  return writer_->AddUrl(job.address, job.response, nullptr);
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
