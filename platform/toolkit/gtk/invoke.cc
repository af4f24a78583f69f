#include "platform/toolkit/gtk/invoke.h"

#include <condition_variable>
#include <mutex>

namespace lanzhou::gtk {
namespace {

struct Call {
  const std::function<void()>* task = nullptr;
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
};

gboolean RunCall(gpointer data) {
  auto* call = static_cast<Call*>(data);
  (*call->task)();
  {
    std::lock_guard<std::mutex> lock(call->mutex);
    call->done = true;
  }
  call->done_changed.notify_one();
  return G_SOURCE_REMOVE;
}

}  // namespace

void InvokeOnContext(GMainContext* context, const std::function<void()>& task) {
  // The call lives on this stack: the source runs it exactly once, and this thread leaves
  // only after it has.
  Call call;
  call.task = &task;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunCall, &call, nullptr);
  g_source_attach(source, context);
  g_source_unref(source);
  std::unique_lock<std::mutex> lock(call.mutex);
  call.done_changed.wait(lock, [&] { return call.done; });
}

}  // namespace lanzhou::gtk
