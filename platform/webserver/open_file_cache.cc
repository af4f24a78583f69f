#include "platform/webserver/open_file_cache.h"

#include "platform/webserver/file_response.h"

namespace lanzhou::webserver {
namespace {

// Whether `now` describes the file `kept` describes, still a small regular file that the
// server may read as it could when it opened it. The inode cannot have been reused for another
// file: the kept descriptor holds it.
bool SameReadableFile(const struct stat& kept, const struct stat& now) {
  return now.st_dev == kept.st_dev && now.st_ino == kept.st_ino && now.st_mode == kept.st_mode &&
         now.st_uid == kept.st_uid && now.st_gid == kept.st_gid && S_ISREG(now.st_mode) &&
         now.st_size <= off_t(kInlineBodyLimit);
}

}  // namespace

std::optional<OpenFileCache::Hit> OpenFileCache::Find(const std::string& key, int64_t now_ms) {
  std::shared_ptr<const OpenFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = slots_.find(key);
    if (found == slots_.end()) return std::nullopt;
    found->second.used_ms = now_ms;
    file = found->second.file;
  }
  // Outside the lock: the stat may wait for the disk.
  Hit hit{file, {}};
  if (stat(file->path.c_str(), &hit.info) == 0 && SameReadableFile(file->info, hit.info))
    return hit;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = slots_.find(key);
  if (found != slots_.end() && found->second.file == file) slots_.erase(found);
  return std::nullopt;
}

void OpenFileCache::Store(const std::string& key, std::shared_ptr<const OpenFile> file,
                          int64_t now_ms) {
  if (!S_ISREG(file->info.st_mode) || file->info.st_size > off_t(kInlineBodyLimit)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = slots_.find(key);
  if (found == slots_.end()) MakeRoom(now_ms);
  slots_[key] = Slot{std::move(file), now_ms};
}

size_t OpenFileCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_.size();
}

void OpenFileCache::MakeRoom(int64_t now_ms) {
  auto oldest = slots_.end();
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (now_ms - it->second.used_ms > kIdleMs) {
      it = slots_.erase(it);
      continue;
    }
    if (oldest == slots_.end() || it->second.used_ms < oldest->second.used_ms) oldest = it;
    ++it;
  }
  if (slots_.size() >= kCapacity) slots_.erase(oldest);
}

}  // namespace lanzhou::webserver
