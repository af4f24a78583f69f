#include "report/scanned_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/webserver/content_type.h"

namespace lanzhou::report {
namespace {

namespace fs = std::filesystem;

// The files scanned ahead of the caller at most: enough to keep the scanning thread busy,
// few enough that a large copy is not held in memory twice.
constexpr size_t kAhead = 32;

enum class Kind { kOther, kHtml, kCss };

// The file's bytes, up to the limit; empty for anything that is not a regular file (a link
// put in its place meanwhile is not followed).
std::string ReadBounded(const std::string& path, std::int64_t limit) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return content;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    content.resize(static_cast<size_t>(std::min<std::int64_t>(st.st_size, limit)));
    size_t got = 0;
    while (got < content.size()) {
      ssize_t n = read(fd, content.data() + got, content.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    content.resize(got);
  }
  close(fd);
  return content;
}

// By the name as the server types it; a name it does not know by the first bytes.
Kind KindOf(const std::string& name, const std::string& path) {
  std::string_view type = webserver::ContentTypeByName(name);
  if (type.empty()) {
    std::string head = ReadBounded(path, webserver::kSniffLength);
    type = webserver::SniffContentType(head);
  }
  if (type.starts_with("text/html") || type.starts_with("application/xhtml")) return Kind::kHtml;
  if (type.starts_with("text/css")) return Kind::kCss;
  return Kind::kOther;
}

// Scanned files from the scanning thread to the caller, in order.
class Handover {
 public:
  // False when the caller has given up: the scanning thread stops.
  bool Put(ScannedFile file) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return files_.size() < kAhead || abandoned_; });
    if (abandoned_) return false;
    files_.push_back(std::move(file));
    changed_.notify_all();
    return true;
  }
  // The scanning thread's end, with what stopped it, if anything.
  void Close(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    error_ = error;
    changed_.notify_all();
  }
  // The next file; false once the scanning thread has ended and every file was taken.
  bool Take(ScannedFile& file) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !files_.empty() || closed_; });
    if (files_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return false;
    }
    file = std::move(files_.front());
    files_.pop_front();
    changed_.notify_all();
    return true;
  }
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ScannedFile> files_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr error_;
};

void ScanAll(const std::vector<fs::path>& files, const std::string& www, std::int64_t read_limit,
             Handover& handover) {
  for (const fs::path& file : files) {
    const std::string path = file.string();
    const Kind kind = KindOf(file.filename().string(), path);
    if (kind == Kind::kOther) continue;
    ScannedFile scanned;
    scanned.relative = file.lexically_relative(www).generic_string();
    scanned.html = kind == Kind::kHtml;
    const std::string content = ReadBounded(path, read_limit);
    if (scanned.html)
      scanned.page = ScanHtml(content);
    else
      scanned.sheet = ScanCss(content);
    if (!handover.Put(std::move(scanned))) return;
  }
}

}  // namespace

void ForEachScannedFile(const std::vector<fs::path>& files, const std::string& www,
                        std::int64_t read_limit,
                        const std::function<void(const ScannedFile&)>& each) {
  PrepareHtmlScanning();
  Handover handover;
  std::thread scanner([&] {
    std::exception_ptr error;
    try {
      ScanAll(files, www, read_limit, handover);
    } catch (...) {
      error = std::current_exception();
    }
    handover.Close(error);
  });
  try {
    for (ScannedFile file; handover.Take(file);) each(file);
  } catch (...) {
    handover.Abandon();
    scanner.join();
    throw;
  }
  scanner.join();
}

}  // namespace lanzhou::report
