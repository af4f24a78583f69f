/*
 * Runs the default main context, with a one-shot timeout that sets a flag, so the deadline wakes
 * the loop even when no other source fires.
 */
#include "platform/browser/serve_until.h"

#include <glib.h>

namespace lanzhou {

bool ServeMainLoopUntil(const std::function<bool()>& done,
                        std::chrono::steady_clock::time_point deadline) {
  if (done()) return true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  bool late = false;
  const guint alarm = g_timeout_add(
      static_cast<guint>(left.count()),
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  // A fired alarm has already removed itself by returning G_SOURCE_REMOVE, so only one that never
  // fired is removed here.
  if (!late) g_source_remove(alarm);
  return done();
}

}  // namespace lanzhou
