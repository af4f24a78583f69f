/*
 * Spawns a program directly with posix_spawn, its standard output sent into a pipe and its
 * environment stripped of display variables, and tracks it by process id. FirstLine reads that
 * pipe into pending_, WaitForExit reaps the child and caches its exit code in exit_code_, and the
 * destructor kills and reaps it only while that code is still -1. PollUntil serves the waits that
 * have no event, WaitUntilGone among them for processes that are not children.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace lanzhou::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    result.push_back(text);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Polls for a state that has no event to wait on; the step is short next to every timeout.
template <typename Condition>
bool PollUntil(Condition condition, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    // The condition is checked before the deadline, so one already true holds even with a timeout
    // of 0.
    if (MillisecondsLeft(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::string& folder,
                             const std::vector<std::string>& environment) {
  int out[2];
  // Both ends close on exec; the dup2 onto standard output gives the child a copy without that
  // flag, so the child keeps the pipe only as its standard output.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> env = ChildEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // With the write end closed here, read sees end of file once the child's copy is gone.
  close(out[1]);
  out_ = out[0];
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && exit_code_ < 0) SignalAndWait(SIGKILL);
  if (out_ >= 0) close(out_);
}

std::string ServerProcess::FirstLine(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pending_.find('\n') == std::string::npos) {
    pollfd readable{out_, POLLIN, 0};
    if (poll(&readable, 1, MillisecondsLeft(deadline)) <= 0) break;
    char buffer[256];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending_.append(buffer, size_t(n));
  }
  return pending_.substr(0, pending_.find('\n'));
}

int ServerProcess::WaitForExit(int timeout_ms) {
  if (pid_ <= 0 || exit_code_ >= 0) return exit_code_;
  PollUntil(
      [this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // A child ended by SIGKILL (9) gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout_ms);
  return exit_code_;
}

int ServerProcess::SignalAndWait(int signal, int timeout_ms) {
  if (pid_ > 0 && exit_code_ < 0) kill(pid_, signal);
  return WaitForExit(timeout_ms);
}

int PortOfAddress(const std::string& line) {
  std::smatch match;
  static const std::regex kAddress(R"(^http://127\.0\.0\.1:(\d+)/$)");
  return std::regex_match(line, match, kAddress) ? std::stoi(match[1]) : 0;
}

bool WaitUntilGone(int pid, int timeout_ms) {
  return PollUntil(
      [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The state follows the last ")", since the command name between parentheses may itself
        // contain ")" or spaces; a missing stat file above counts as gone.
        size_t paren = line.rfind(')');
        return paren != std::string::npos && paren + 2 < line.size() &&
               (line[paren + 2] == 'Z' || line[paren + 2] == 'X');
      },
      timeout_ms);
}

}  // namespace lanzhou::testing
