#include "frame/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace lanzhou {
namespace {

// SIGUSR2 only wakes the watcher when it is to end.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR2);
  return set;
}

}  // namespace

StopSignals::StopSignals(int signals_to_stop) : signals_to_stop_(signals_to_stop) {
  signal(SIGPIPE, SIG_IGN);
  sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  quitting_ = true;
  pthread_kill(watcher_.native_handle(), SIGUSR2);
  watcher_.join();
}

void StopSignals::Watch() {
  sigset_t set = WatchedSignals();
  while (!quitting_) {
    int received = 0;
    if (sigwait(&set, &received) != 0) continue;
    if (received == SIGINT || received == SIGTERM) {
      int none = 0;
      signal_.compare_exchange_strong(none, received);
      signalled_ = true;
      if (++received_ >= signals_to_stop_) stop_ = true;
    }
  }
}

}  // namespace lanzhou
