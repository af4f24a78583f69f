#include "runtime/events.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace lanzhou {
namespace {

// The main context whose events belong to the calling thread, or null. A thread that pushed
// a context of its own owns that one. The global default context belongs to the thread that
// runs the windows: the process's first thread, or whichever thread holds it at the moment.
GMainContext* OwnContext() {
  if (GMainContext* own = g_main_context_get_thread_default()) return own;
  GMainContext* global = g_main_context_default();
  if (g_main_context_is_owner(global)) return global;
  if (syscall(SYS_gettid) == getpid()) return global;
  return nullptr;
}

// Bounds one call of ProcessEvents: a source that is ready again after every dispatch (an idle
// handler that never ends) would otherwise keep the caller here for ever.
constexpr int kMaxDispatches = 10000;

}  // namespace

void ProcessEvents() {
  GMainContext* context = OwnContext();
  if (context == nullptr) return;
  for (int i = 0; i < kMaxDispatches && g_main_context_iteration(context, FALSE); ++i) {
  }
}

void DelayWithEvents(int milliseconds) {
  if (milliseconds <= 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  GMainContext* context = OwnContext();
  while (Clock::now() < end) {
    // Dispatch one event at a time so that the end time is checked between them; when
    // nothing is pending, pause briefly instead of spinning the processor.
    if (context == nullptr || !g_main_context_iteration(context, FALSE)) g_usleep(500);
  }
}

}  // namespace lanzhou
