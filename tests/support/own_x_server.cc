#include "tests/support/own_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace lanzhou::testing {

namespace {

// Starts one Xvfb and gives its display number, or empty.
std::string StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The server goes with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string fd = std::to_string(fds[1]);
    // The server's own chatter would bury the test output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-terminate", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return "";
  }
  // Xvfb writes the display number once it accepts clients; a generous limit for a busy
  // machine.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) waitpid(pid, nullptr, WNOHANG);
  return number;
}

}  // namespace

OwnXServer::OwnXServer() {
  // Servers starting side by side may both try one display number; the loser gives up, and a
  // second try finds another.
  std::string number;
  for (int attempt = 0; attempt < 3 && number.empty(); ++attempt) number = StartXvfb();
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

// The server is not stopped here: GTK and WebKit keep their display connections until the
// process ends, and losing them earlier ends the process. -terminate makes the server stop
// once its last client is gone, and the parent-death signal covers a crash.
OwnXServer::~OwnXServer() = default;

}  // namespace lanzhou::testing
