#include "capture/link_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/file_stream.h"

namespace lanzhou {
namespace {

// How much of a file one mapping holds: a huge file costs no more address space than this.
constexpr size_t kWindow = size_t{16} << 20;

// The mapping that this thread reads, from its first page to the end of its last, and whether
// a fault in it was answered.
thread_local std::uint8_t* guarded_begin = nullptr;
thread_local std::uint8_t* guarded_end = nullptr;
thread_local volatile std::sig_atomic_t guarded_fault = 0;

struct sigaction previous_bus_action;
std::uintptr_t page_size = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
  auto* at = static_cast<std::uint8_t*>(info->si_addr);
  if (guarded_begin != nullptr && at >= guarded_begin && at < guarded_end) {
    // The file lost the bytes of this page: from it to the end of the mapping, zero-filled
    // pages take the file's place. The access is repeated on return and reads zeros; the
    // reader sees the fault noted and reads the file again.
    auto* page =
        reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(at) & ~(page_size - 1));
    if (mmap(page, guarded_end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      guarded_fault = 1;
      return;
    }
  }
  // Any other fault goes where it went before: to the handler there was, or to the default
  // action (the access is repeated on return and faults again).
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0) {
    previous_bus_action.sa_sigaction(signal, info, context);
  } else if (previous_bus_action.sa_handler != SIG_DFL &&
             previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(signal);
  } else {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
  }
}

void InstallBusErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus_action);
  });
}

// Marks a mapping of this thread as guarded while it lives.
class BusGuard {
 public:
  BusGuard(std::uint8_t* begin, size_t size) {
    guarded_fault = 0;
    guarded_end = begin + (size + page_size - 1) / page_size * page_size;
    guarded_begin = begin;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~BusGuard() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guarded_begin = guarded_end = nullptr;
  }
  BusGuard(const BusGuard&) = delete;
  BusGuard& operator=(const BusGuard&) = delete;

  bool faulted() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return guarded_fault != 0;
  }
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

LinkSource::LinkSource(std::string_view path) : fd_(OpenRegularFileForReading(path)) {}

LinkSource::~LinkSource() {
  if (fd_ >= 0) close(fd_);
}

bool LinkSource::ReadAll(const std::function<bool(std::span<const std::uint8_t>)>& take,
                         const std::function<bool()>& restart, size_t piece_size) {
  if (fd_ < 0) return false;
  piece_size = std::max<size_t>(1, piece_size);
  struct stat before;
  if (fstat(fd_, &before) != 0) return false;
  if (before.st_size >= static_cast<off_t>(kLinkSourceMapAtLeast)) {
    switch (ReadMapped(static_cast<size_t>(before.st_size), take, piece_size)) {
      case Mapped::kStopped:
        return false;
      case Mapped::kUnavailable:
        break;
      case Mapped::kWhole: {
        // A cut within the last page raises no fault, and a change in place none either: the
        // file's size and times tell.
        struct stat after;
        if (fstat(fd_, &after) == 0 && SameFile(before, after)) return true;
        [[fallthrough]];
      }
      case Mapped::kChanged:
        if (!restart()) return false;
        break;
    }
  }
  return ReadFrom(0, take, piece_size);
}

LinkSource::Mapped LinkSource::ReadMapped(
    size_t size, const std::function<bool(std::span<const std::uint8_t>)>& take,
    size_t piece_size) {
  InstallBusErrorHandler();
  for (size_t offset = 0; offset < size; offset += kWindow) {
    const size_t length = std::min(kWindow, size - offset);
    void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                     static_cast<off_t>(offset));
    // Once a part was given, the content can only be given again whole.
    if (map == MAP_FAILED) return offset == 0 ? Mapped::kUnavailable : Mapped::kChanged;
    auto* bytes = static_cast<std::uint8_t*>(map);
    bool stopped = false, faulted = false;
    {
      BusGuard guard(bytes, length);
      for (size_t at = 0; at < length && !guard.faulted() && !stopped; at += piece_size)
        stopped = !take({bytes + at, std::min(piece_size, length - at)});
      faulted = guard.faulted();
    }
    munmap(map, length);
    if (stopped) return Mapped::kStopped;
    if (faulted) return Mapped::kChanged;
  }
  return Mapped::kWhole;
}

bool LinkSource::ReadFrom(std::uint64_t offset,
                          const std::function<bool(std::span<const std::uint8_t>)>& take,
                          size_t piece_size) {
  // The buffer stays with the thread: a file costs neither an allocation nor zero-filling.
  thread_local std::vector<std::uint8_t> buffer;
  if (buffer.size() < piece_size) buffer.resize(piece_size);
  for (;;) {
    ssize_t n = pread(fd_, buffer.data(), piece_size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    offset += static_cast<std::uint64_t>(n);
    if (!take({buffer.data(), static_cast<size_t>(n)})) return false;
  }
}

}  // namespace lanzhou
