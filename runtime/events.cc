#include "runtime/events.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace lanzhou {
namespace {

bool NoEvents() { return false; }

std::atomic<EventDispatcher> dispatcher{NoEvents};

// Bounds one call of ProcessEvents: a source that is ready again after every dispatch (an idle
// handler that never ends) would otherwise keep the caller here for ever.
constexpr int kMaxDispatches = 10000;

}  // namespace

void SetEventDispatcher(EventDispatcher dispatch_one) {
  dispatcher.store(dispatch_one != nullptr ? dispatch_one : NoEvents);
}

void ProcessEvents() {
  EventDispatcher dispatch_one = dispatcher.load();
  for (int i = 0; i < kMaxDispatches && dispatch_one(); ++i) {
  }
}

void DelayWithEvents(int milliseconds) {
  if (milliseconds <= 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  EventDispatcher dispatch_one = dispatcher.load();
  while (Clock::now() < end) {
    // Dispatch one event at a time so that the end time is checked between them; when
    // nothing is pending, pause briefly instead of spinning the processor.
    if (!dispatch_one()) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace lanzhou
