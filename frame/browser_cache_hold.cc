#include "frame/browser_cache_hold.h"

#include <sys/stat.h>

#include <filesystem>

#include "runtime/native_path.h"

namespace lanzhou {
namespace {

constexpr char kLockFileName[] = "lanzhou-capture.lock";

// The folder that holds the cache's content folder.
std::filesystem::path FolderAboveContent(const CachePaths& cache) {
  std::string content = NativePath(cache.root);
  while (content.size() > 1 && content.back() == '/') content.pop_back();
  return std::filesystem::path(content).parent_path();
}

}  // namespace

std::string BrowserCacheLockPath(const CachePaths& cache) {
  return (FolderAboveContent(cache) / kLockFileName).string();
}

bool TakeBrowserCacheHold(const CachePaths& cache, std::unique_ptr<FileLock>& hold) {
  hold.reset();  // a hold no run took over is this instance's own: it must not refuse us
  const std::filesystem::path folder = FolderAboveContent(cache);
  // One level, as the browser makes it: the temporary folder's parent exists.
  if (!folder.empty()) mkdir(folder.c_str(), 0777);
  auto lock = std::make_unique<FileLock>(BrowserCacheLockPath(cache), FileLock::Kind::kExclusive);
  if (lock->busy()) return false;
  hold = lock->held() ? std::move(lock) : nullptr;
  return true;
}

}  // namespace lanzhou
