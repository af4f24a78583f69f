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

// The instance whose requests a handled signal counts.
std::atomic<StopSignals*> current_instance{nullptr};

void OnSignal(int signal_number) {
  if (StopSignals* instance = current_instance.load()) instance->Take(signal_number);
}

// A library may unblock the signals in a thread of its own making (the browser engine does);
// a signal that lands there runs this handler instead of ending the process. A signal the
// process was started with ignored (a background job) stays ignored.
void HandleUnlessIgnored(int signal_number) {
  struct sigaction old_action {};
  sigaction(signal_number, nullptr, &old_action);
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(int signals_to_stop) : signals_to_stop_(signals_to_stop) {
  signal(SIGPIPE, SIG_IGN);
  current_instance = this;
  HandleUnlessIgnored(SIGINT);
  HandleUnlessIgnored(SIGTERM);
  sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  current_instance = nullptr;
  quitting_ = true;
  pthread_kill(watcher_.native_handle(), SIGUSR2);
  watcher_.join();
}

void StopSignals::Watch() {
  sigset_t set = WatchedSignals();
  while (!quitting_) {
    int received = 0;
    if (sigwait(&set, &received) != 0) continue;
    if (received == SIGINT || received == SIGTERM) Take(received);
  }
}

void StopSignals::Take(int signal_number) {
  int none = 0;
  signal_.compare_exchange_strong(none, signal_number);
  signalled_ = true;
  if (received_.fetch_add(1) + 1 >= signals_to_stop_) stop_ = true;
}

}  // namespace lanzhou
