#include "runtime/owned_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/process.h"

namespace lanzhou {
namespace {

// How long End waits for the ended program, so that its file can be replaced at once.
constexpr int kEndWaitMs = 1000;

}  // namespace

OwnedProcess::~OwnedProcess() { LetGo(); }

void OwnedProcess::LetGo() {
  if (handle_ >= 0) close(handle_);
  handle_ = -1;
}

bool OwnedProcess::Start(std::string_view folder, std::string_view command_line) {
  std::lock_guard<std::mutex> hold(mutex_);
  LetGo();
  int pid = StartCommand(folder, command_line);
  if (pid < 0) return false;
  // Nothing has waited for the child yet, so the number is still its own.
  handle_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ForgetProgram(pid);
  return true;
}

bool OwnedProcess::Running() {
  std::lock_guard<std::mutex> hold(mutex_);
  return HeldRuns();
}

bool OwnedProcess::HeldRuns() const {
  if (handle_ < 0) return false;
  pollfd exited{handle_, POLLIN, 0};
  return poll(&exited, 1, 0) == 0;
}

bool OwnedProcess::End() {
  std::lock_guard<std::mutex> hold(mutex_);
  // A program that has ended but is not yet reaped still takes a signal: it is not "ended" here.
  bool ended = HeldRuns() && syscall(SYS_pidfd_send_signal, handle_, SIGKILL, nullptr, 0) == 0;
  if (ended) {
    pollfd exited{handle_, POLLIN, 0};
    while (poll(&exited, 1, kEndWaitMs) < 0 && errno == EINTR) {
    }
  }
  LetGo();
  return ended;
}

}  // namespace lanzhou
