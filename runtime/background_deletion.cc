#include "runtime/background_deletion.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/files.h"

namespace lanzhou {
namespace {

// The deletions under way. Its destructor, at the end of the process, waits for them, so
// that no half-deleted tree is left by a process that ends normally.
class Deletions {
 public:
  ~Deletions() { Wait(); }

  void Start(const Text& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      threads_.emplace_back([path] { DeleteFolder(path); });
    } catch (const std::system_error&) {
      DeleteFolder(path);  // no thread to be had: deleted here, as before
    }
  }

  void Wait() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

Deletions& Underway() {
  static Deletions deletions;
  return deletions;
}

}  // namespace

void DeleteFolderInBackground(const Text& path) { Underway().Start(path); }

void WaitForBackgroundDeletions() { Underway().Wait(); }

}  // namespace lanzhou
