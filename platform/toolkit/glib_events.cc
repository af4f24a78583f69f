#include "platform/toolkit/glib_events.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/events.h"

namespace lanzhou {
namespace {

// The main context whose events belong to the calling thread, or null.
GMainContext* OwnContext() {
  if (GMainContext* own = g_main_context_get_thread_default()) return own;
  GMainContext* global = g_main_context_default();
  if (g_main_context_is_owner(global)) return global;
  if (syscall(SYS_gettid) == getpid()) return global;
  return nullptr;
}

bool DispatchOne() {
  GMainContext* context = OwnContext();
  return context != nullptr && g_main_context_iteration(context, FALSE);
}

}  // namespace

void InstallGlibEventDispatcher() { SetEventDispatcher(DispatchOne); }

}  // namespace lanzhou
