#include "frame/crawl_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace lanzhou {
namespace {

// In the forked child, before exec: only calls that are safe after fork.
[[noreturn]] void ExecXvfb(int display_fd) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The stop request blocks SIGINT and SIGTERM in the program; the server must take them.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  char fd_text[16];
  int length = 0;
  for (int v = display_fd; length == 0 || v > 0; v /= 10) fd_text[length++] = char('0' + v % 10);
  for (int i = 0; i < length / 2; ++i) std::swap(fd_text[i], fd_text[length - 1 - i]);
  fd_text[length] = '\0';
  execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         static_cast<char*>(nullptr));
  _exit(127);
}

// The display number Xvfb writes once it takes clients; empty when it does not in time.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd p{fd, POLLIN, 0};
  char c;
  while (poll(&p, 1, 30000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number.push_back(c);
  return number;
}

}  // namespace

bool CrawlDisplay::Ensure(std::string& error) {
  const char* display = getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "no display, and no pipe to start Xvfb";
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int kept = dup(fds[1]);  // without close-on-exec, for the server to write to
    ExecXvfb(kept);
  }
  close(fds[1]);
  std::string number = pid > 0 ? ReadDisplayNumber(fds[0]) : "";
  close(fds[0]);
  if (pid > 0) pid_ = pid;
  if (number.empty()) {
    Stop();
    error = "no display ($DISPLAY is not set) and Xvfb could not be started (package xvfb)";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

void CrawlDisplay::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A server that does not end within seconds is ended for good.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) != 0) {
      pid_ = -1;
      unsetenv("DISPLAY");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  unsetenv("DISPLAY");
}

}  // namespace lanzhou
