#include "report/scanned_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/webserver/content_type.h"
#include "report/css_references.h"

namespace lanzhou::report {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxThreads = 4;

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

// Scanned files from the scanning threads to the caller, in the order of the list: each
// thread claims the next index, and the caller takes them back in index order. A thread
// waits while its index is `ahead.files` beyond the one the caller waits for, or the files
// waiting hold `ahead.references`, so that few are held at once however unevenly the threads
// advance.
class OrderedHandover {
 public:
  OrderedHandover(size_t count, const ScanAhead& ahead)
      : count_(count), ahead_(ahead), slots_(std::max<size_t>(1, ahead.files)) {}

  // The next index to scan; false once all are claimed, the caller gave up or a thread failed.
  bool Claim(size_t& index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
      return next_claim_ >= count_ || Stopped() ||
             (next_claim_ < next_take_ + slots_.size() &&
              (held_ < ahead_.references || next_claim_ == next_take_));
    });
    if (next_claim_ >= count_ || Stopped()) return false;
    index = next_claim_++;
    return true;
  }
  // What the file at a claimed index gave: a scanned file, or none for a file of another kind.
  void Put(size_t index, std::optional<ScannedFile> file) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    if (file) held_ += file->references.size();
    slot.file = std::move(file);
    slot.ready = true;
    changed_.notify_all();
  }
  // The file at a claimed index failed: no index is claimed after this, and the caller,
  // once it has taken the files before it (the threads finish those), gets the failure.
  void Fail(size_t index, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_ || index < failed_at_) {
      error_ = error;
      failed_at_ = index;
    }
    changed_.notify_all();
  }
  // The next scanned file in order; false once every file was taken.
  bool Take(ScannedFile& file) {
    std::unique_lock lock(mutex_);
    while (next_take_ < count_) {
      Slot& slot = slots_[next_take_ % slots_.size()];
      changed_.wait(lock, [&] { return slot.ready || (error_ && next_take_ >= failed_at_); });
      if (!slot.ready) std::rethrow_exception(error_);
      std::optional<ScannedFile> taken = std::move(slot.file);
      slot = Slot{};
      if (taken) held_ -= taken->references.size();
      ++next_take_;
      changed_.notify_all();
      if (taken) {
        lock.unlock();  // the file it replaces is freed without holding up the threads
        file = std::move(*taken);
        return true;
      }
    }
    return false;
  }
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }

 private:
  struct Slot {
    bool ready = false;
    std::optional<ScannedFile> file;
  };
  bool Stopped() const { return abandoned_ || error_; }

  const size_t count_;
  const ScanAhead ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;  // index i waits in slots_[i % slots_.size()]
  size_t next_claim_ = 0;
  size_t next_take_ = 0;
  size_t held_ = 0;  // the references of the files put and not yet taken
  bool abandoned_ = false;
  std::exception_ptr error_;  // the failure at the lowest index, if any
  size_t failed_at_ = 0;
};

// A page's or style sheet's references; none for a file of another kind.
std::optional<ScannedFile> Scan(const fs::path& file, const std::string& www,
                                std::int64_t read_limit,
                                const std::function<void(ScannedFile&)>& prepare) {
  const std::string path = file.string();
  const Kind kind = KindOf(file.filename().string(), path);
  if (kind == Kind::kOther) return std::nullopt;
  ScannedFile scanned;
  scanned.relative = file.lexically_relative(www).generic_string();
  scanned.html = kind == Kind::kHtml;
  const std::string content = ReadBounded(path, read_limit);
  if (scanned.html) {
    PageReferences page = ScanHtml(content);
    scanned.base = std::move(page.base);
    scanned.references = std::move(page.references);
  } else {
    for (CssReference& ref : ScanCss(content))
      scanned.references.push_back({std::move(ref.value),
                                    ref.import ? "style sheet @import" : "style sheet", ref.line,
                                    false});
  }
  if (prepare) prepare(scanned);
  return scanned;
}

void ScanClaimed(const std::vector<fs::path>& files, const std::string& www,
                 std::int64_t read_limit, const std::function<void(ScannedFile&)>& prepare,
                 OrderedHandover& handover) {
  for (size_t index; handover.Claim(index);) {
    try {
      handover.Put(index, Scan(files[index], www, read_limit, prepare));
    } catch (...) {
      handover.Fail(index, std::current_exception());
      return;
    }
  }
}

size_t ScanningThreads(size_t files) {
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({processors, kMaxThreads, files}));
}

}  // namespace

void ForEachScannedFile(const std::vector<fs::path>& files, const std::string& www,
                        std::int64_t read_limit, const std::function<void(ScannedFile&)>& prepare,
                        const std::function<void(ScannedFile&)>& each, const ScanAhead& ahead) {
  PrepareHtmlScanning();
  OrderedHandover handover(files.size(), ahead);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ScanningThreads(files.size()); ++i)
    threads.emplace_back(ScanClaimed, std::cref(files), std::cref(www), read_limit,
                         std::cref(prepare), std::ref(handover));
  auto join = [&threads] {
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (ScannedFile file; handover.Take(file);) each(file);
  } catch (...) {
    handover.Abandon();
    join();
    throw;
  }
  join();
}

}  // namespace lanzhou::report
