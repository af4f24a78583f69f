// The cache writer that the store queues of this process share for one cache folder. Their
// jobs take turns at one UrlCacheWriter, so that what it knows of the index serves every queue
// (a crawl's views each have a queue and write one cache all along), and it holds the cache's
// lock from the first job any of them has until none of them has one left: then the cache is
// free for other processes and for the cache-clearing command.
//
//   auto shared = SharedCacheWriter::For(folder);  // the same object for the same folder
//   ++shared->jobs;                                 // as a job is queued
//   { std::lock_guard<std::mutex> turn(shared->mutex); ... shared->writer ...; }
//
// Threads: For from any thread; `writer` only under `mutex`; `jobs` from any thread.
#ifndef PLATFORM_BROWSER_SHARED_CACHE_WRITER_H_
#define PLATFORM_BROWSER_SHARED_CACHE_WRITER_H_

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {

struct SharedCacheWriter {
  // The one for `folder` while anyone holds it; a new one otherwise.
  static std::shared_ptr<SharedCacheWriter> For(const std::filesystem::path& folder);

  std::mutex mutex;                        // one job at a time, whichever queue it is from
  std::unique_ptr<UrlCacheWriter> writer;  // made by the first job; released between turns
  std::atomic<size_t> jobs{0};             // queued in any of the queues and not yet done
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_SHARED_CACHE_WRITER_H_
