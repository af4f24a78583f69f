// A command-line front end's answer to SIGINT and SIGTERM: a stop request that the run polls,
// so that the front end can remove what the run made before it exits. SIGPIPE is ignored, so
// that a closed standard output (a reader such as "head" that has had enough) does not end
// the run; writes to it then simply fail.
#ifndef FRAME_STOP_SIGNALS_H_
#define FRAME_STOP_SIGNALS_H_

#include <atomic>
#include <thread>

namespace lanzhou {

// Construct it in the main thread before any other thread starts: SIGINT and SIGTERM are then
// blocked in every thread and taken by a watcher thread of its own. One instance per process.
class StopSignals {
 public:
  // `signals_to_stop`: the how-manieth signal sets stop_requested (lanzhou-crawl takes the
  // first as "stop crawling" and the second as lanzhou-harvest takes the first).
  explicit StopSignals(int signals_to_stop = 1);
  // Ends the watcher; the signals stay blocked, so a late one is not lost in a default action
  // while the front end cleans up.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Becomes true at the signals_to_stop-th SIGINT or SIGTERM.
  const std::atomic<bool>& stop_requested() const { return stop_; }
  // Becomes true at the first SIGINT or SIGTERM.
  const std::atomic<bool>& signalled() const { return signalled_; }
  // The signal that asked to stop, 0 when none did.
  int signal_number() const { return signal_.load(); }

  // Counts one SIGINT or SIGTERM. Called by the watcher, or by the signal handler when a
  // thread that does not block the signals takes one; only lock-free atomics are touched.
  void Take(int signal_number);

 private:
  void Watch();

  const int signals_to_stop_;
  std::atomic<int> received_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> signalled_{false};
  std::atomic<int> signal_{0};
  std::atomic<bool> quitting_{false};
  std::thread watcher_;
};

}  // namespace lanzhou

#endif  // FRAME_STOP_SIGNALS_H_
