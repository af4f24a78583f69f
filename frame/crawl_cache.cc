#include "frame/crawl_cache.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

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

// How many threads remove a cache's files. Removing a file that is on the disk waits for the
// disk (its blocks are freed): one after the other, the thousands of files of a crawl take
// seconds, side by side a small part of that.
constexpr std::size_t kRemovers = 8;

// Removes `path` and what is below it. A link is removed, never what it points to.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::directory) {
    fs::remove(path, ec);  // a file, or a link (to a folder as well)
    return;
  }
  std::vector<fs::path> files;
  // Not into linked folders: the iterator follows no link unless told to.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->symlink_status(ec).type() != fs::file_type::directory) files.push_back(it->path());
  }
  std::atomic<std::size_t> next{0};
  auto remove_files = [&files, &next] {
    std::error_code error;
    for (std::size_t i = next++; i < files.size(); i = next++) fs::remove(files[i], error);
  };
  {
    std::vector<std::jthread> removers;
    for (std::size_t i = 1; i < std::min(kRemovers, files.size()); ++i) {
      removers.emplace_back(remove_files);
    }
    remove_files();
  }
  fs::remove_all(path, ec);  // the folders, and anything that came meanwhile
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
    RemoveTree(folder_);
  } else {
    // A kept folder that was there, empty, before the run: emptied again, not removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
      RemoveTree(entry.path());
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
