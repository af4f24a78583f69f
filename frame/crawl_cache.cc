#include "frame/crawl_cache.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// The user's temporary folder, as the platform names it ($TMP, $TEMP), else the system's.
fs::path TemporaryFolder() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

// A new folder of its own in the temporary folder, or empty.
std::string NewTemporaryFolder() {
  std::string pattern = (TemporaryFolder() / "lanzhou-crawl-XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

CrawlCache::~CrawlCache() {
  if (!keep_) Remove();
}

bool CrawlCache::Make(const std::string& keep_folder, std::string& error) {
  std::error_code ec;
  if (keep_folder.empty()) {
    folder_ = NewTemporaryFolder();
    made_folder_ = !folder_.empty();
    if (folder_.empty()) error = "cannot make a browser cache in " + TemporaryFolder().string();
  } else {
    keep_ = true;
    const fs::path path = fs::absolute(keep_folder, ec);
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status) && (!fs::is_directory(status) || !fs::is_empty(path, ec) || ec)) {
      error = "the cache folder " + keep_folder + " for --keep-cache must be missing or empty";
      return false;
    }
    made_folder_ = !fs::exists(status);
    if (made_folder_ && !fs::create_directories(path, ec)) {
      error = "the cache folder " + keep_folder + " cannot be made";
      return false;
    }
    folder_ = path.string();
  }
  if (folder_.empty()) return false;
  CacheStatus status;
  if (UrlCacheWriter::Open(folder_, &status) == nullptr) {
    error = "cannot make a browser cache in " + folder_ + ": " + status.message;
    return false;
  }
  return true;
}

void CrawlCache::Remove() {
  if (folder_.empty()) return;
  std::error_code ec;
  if (made_folder_) {
    fs::remove_all(folder_, ec);
  } else {
    // A kept folder that was there, empty, before the run: emptied again, not removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
      fs::remove_all(entry.path(), ec);
    }
  }
  folder_.clear();
}

CacheContents CountCacheContents(const std::string& folder) {
  CacheContents contents;
  std::error_code ec;
  for (const fs::directory_entry& sub : fs::directory_iterator(folder, ec)) {
    if (!sub.is_directory(ec) || sub.is_symlink(ec)) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(sub.path(), ec)) {
      if (file.is_symlink(ec) || !file.is_regular_file(ec)) continue;
      ++contents.files;
      contents.bytes += file.file_size(ec);
    }
  }
  return contents;
}

}  // namespace lanzhou
