#include "platform/webserver/shutdown_signals.h"

#include <pthread.h>
#include <signal.h>

namespace lanzhou::webserver {
namespace {

sigset_t ShutdownSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockShutdownSignals() {
  signal(SIGPIPE, SIG_IGN);
  sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockShutdownSignals() {
  sigset_t set = ShutdownSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void WaitForShutdownSignal() {
  sigset_t set = ShutdownSet();
  int received = 0;
  // sigwait fails only for an invalid set; loop rather than end on a spurious return.
  while (sigwait(&set, &received) != 0) {
  }
}

}  // namespace lanzhou::webserver
