#include "tests/support/private_namespaces.h"

#include <fcntl.h>
#include <limits.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The entry of /tmp that holds `path` ("/tmp/ci" for "/tmp/ci/build/x"), or empty.
std::string TmpEntryOf(const std::string& path) {
  if (!path.starts_with("/tmp/")) return {};
  return path.substr(0, path.find('/', 5));
}

// The entries of /tmp that hold the test program or its working folder: a checkout built
// under /tmp must stay reachable once /tmp is a new one.
std::vector<std::string> TmpEntriesInUse() {
  std::vector<std::string> entries;
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) != nullptr) entries.push_back(TmpEntryOf(path));
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) entries.push_back(TmpEntryOf(std::string(path, size_t(length))));
  std::erase(entries, std::string());
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

// Mounts a new /tmp and binds `kept` (entries of the old /tmp, opened before) into it.
bool MountOwnTmpKeeping(const std::vector<std::string>& kept, const std::vector<int>& fds) {
  if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) return false;
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string source = "/proc/self/fd/" + std::to_string(fds[i]);
    if (mkdir(kept[i].c_str(), 0755) != 0 ||
        mount(source.c_str(), kept[i].c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return false;
    close(fds[i]);
  }
  return true;
}

// In the child: a /proc that lists the new process namespace only, and a /tmp of its own,
// seen by this mount namespace alone. X servers keep their lock files and sockets in /tmp
// and judge a lock by whether its process id lives, which says nothing across process
// namespaces: a shared /tmp would let two tests' servers take the same display.
bool MountOwnProcAndTmp() {
  std::vector<std::string> kept = TmpEntriesInUse();
  std::vector<int> fds;
  for (const std::string& entry : kept) {
    fds.push_back(open(entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fds.back() < 0) return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0 &&
         MountOwnTmpKeeping(kept, fds);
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
