/*
 * Runs `work` on a new thread while this thread serves the default main context, and quits that
 * loop from the context once `work` has returned.
 */
#include "frame/main_loop_run.h"

#include <glib.h>

#include <thread>

namespace lanzhou {

HarvestStatus RunServingMainLoop(const std::function<HarvestStatus()>& work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  HarvestStatus status;
  std::thread run([&] {
    status = work();
    // The quit goes through the default context that g_main_loop_run serves, and only after status
    // holds the result.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
  });
  g_main_loop_run(loop);
  run.join();
  g_main_loop_unref(loop);
  return status;
}

}  // namespace lanzhou
