#include "tests/support/private_namespaces.h"

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lanzhou::testing {
namespace {

bool in_private_namespaces = false;

bool BringLoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// In the child: a /proc that lists the new process namespace only, and a /tmp of its own,
// seen by this mount namespace alone. X servers keep their lock files and sockets in /tmp
// and judge a lock by whether its process id lives, which says nothing across process
// namespaces: a shared /tmp would let two tests' servers take the same display.
bool MountOwnProcAndTmp() {
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0 &&
         mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

[[noreturn]] void WaitAndExitLikeChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
  std::_Exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

}  // namespace

void EnterPrivateNamespaces() {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0) {
    std::fprintf(stderr,
                 "note: no private network and process namespaces (%s); the tests "
                 "share ports and processes with the system\n",
                 std::strerror(errno));
    return;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::_Exit(1);
  }
  if (child > 0) WaitAndExitLikeChild(child);
  // The child is the first process of its namespace: when it ends, everything it started
  // (a server left running by a failed test) ends with it; and it ends with its parent.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (!MountOwnProcAndTmp() || !BringLoopbackUp()) {
    std::perror("private namespaces");
    std::_Exit(1);
  }
  in_private_namespaces = true;
}

bool InPrivateNamespaces() { return in_private_namespaces; }

}  // namespace lanzhou::testing
