#include "platform/toolkit/context_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace lanzhou {
namespace {

// A posted task passes from the posting thread to the serving one through the context's own
// lock, which a thread sanitizer cannot see inside an uninstrumented GLib: these say so.
void HandOver(void* task) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(task);
#else
  (void)task;
#endif
}

void TakeOver(void* task) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(task);
#else
  (void)task;
#endif
}

gboolean RunPosted(gpointer data) {
  TakeOver(data);
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data) {
  TakeOver(data);
  delete static_cast<std::function<void()>*>(data);
}

// The meeting point of a waiting caller and the serving thread. Both hold a reference, so
// whichever side finishes last frees it: the serving thread may still be notifying when the
// caller has already returned.
struct Completion {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool ran = false;

  void Finish(bool has_run) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      ran = has_run;
    }
    changed.notify_all();
  }
};

// Finishes the completion when the posted task is destroyed, run or not: a context destroyed
// with the task still pending releases the caller instead of leaving it waiting for ever.
struct FinishOnDestroy {
  std::shared_ptr<Completion> completion;
  bool ran = false;
  ~FinishOnDestroy() {
    if (completion) completion->Finish(ran);
  }
};

void Attach(GSource* source, GMainContext* context, std::function<void()> task) {
  auto* posted = new std::function<void()>(std::move(task));
  g_source_set_callback(source, RunPosted, posted, DeletePosted);
  HandOver(posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

void PostToContext(GMainContext* context, std::function<void()> task, int priority) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  Attach(source, context, std::move(task));
}

void PostToContextAfter(GMainContext* context, unsigned milliseconds, std::function<void()> task) {
  Attach(g_timeout_source_new(milliseconds), context, std::move(task));
}

bool CallOnContext(GMainContext* context, const std::function<void()>& task) {
  auto completion = std::make_shared<Completion>();
  auto guard = std::make_shared<FinishOnDestroy>();
  guard->completion = completion;
  // `task` lives on the caller's stack; it is used only before the completion is finished,
  // and the caller waits for that.
  PostToContext(context, [&task, guard] {
    task();
    guard->ran = true;
  });
  guard.reset();
  std::unique_lock<std::mutex> lock(completion->mutex);
  completion->changed.wait(lock, [&] { return completion->finished; });
  return completion->ran;
}

}  // namespace lanzhou
