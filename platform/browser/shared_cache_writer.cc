#include "platform/browser/shared_cache_writer.h"

#include <map>

namespace lanzhou {

std::shared_ptr<SharedCacheWriter> SharedCacheWriter::For(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::weak_ptr<SharedCacheWriter>> writers;
  // The same folder however it is spelled (relative, with "." or ".."), as far as its text
  // tells; a folder reached under two names gets two writers, which take turns by the lock.
  std::error_code ec;
  std::filesystem::path key = std::filesystem::absolute(folder, ec).lexically_normal();
  if (ec) key = folder.lexically_normal();
  if (!key.has_filename()) key = key.parent_path();  // "cache/" as "cache"
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = writers.begin(); it != writers.end();) {
    it = it->second.expired() ? writers.erase(it) : std::next(it);
  }
  std::shared_ptr<SharedCacheWriter> shared = writers[key].lock();
  if (!shared) {
    shared = std::make_shared<SharedCacheWriter>();
    writers[key] = shared;
  }
  return shared;
}

}  // namespace lanzhou
