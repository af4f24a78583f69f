// The hop to a main context's thread, hammered from several threads at once. The suite is
// built with ThreadSanitizer: a serving thread that touches a caller's frame after the caller
// has returned (a wake-up sent after the caller saw the task done) is reported as a race.
#include "platform/toolkit/context_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lanzhou {
namespace {

// A context served by a thread of its own for the fixture's life.
class ServedContext {
 public:
  ServedContext() : thread_([this] { Serve(); }) {}
  ~ServedContext() {
    PostToContext(context_, [this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  GMainContext* context() { return context_; }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void Serve() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  }
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
};

TEST(ContextCall, ManyCallersEachSeeTheirOwnTaskRunOnTheServingThread) {
  ServedContext served;
  constexpr int kThreads = 4;
  constexpr int kCalls = 5000;
  std::atomic<int> wrong_thread{0};
  int total = 0;  // touched on the serving thread only
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        int seen = -1;  // on this frame, reused by the next call
        bool ran = CallOnContext(served.context(), [&] {
          if (std::this_thread::get_id() != served.id()) ++wrong_thread;
          seen = i;
          ++total;
        });
        ASSERT_TRUE(ran);
        ASSERT_EQ(seen, i);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong_thread.load(), 0);
  int counted = 0;
  ASSERT_TRUE(CallOnContext(served.context(), [&] { counted = total; }));
  EXPECT_EQ(counted, kThreads * kCalls);
}

TEST(ContextCall, PostedTasksRunInTheOrderPosted) {
  ServedContext served;
  std::vector<int> order;
  for (int i = 0; i < 100; ++i)
    PostToContext(served.context(), [&order, i] { order.push_back(i); });
  std::vector<int> seen;
  ASSERT_TRUE(CallOnContext(served.context(), [&] { seen = order; }));
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(ContextCall, ACallPendingWhenTheContextGoesIsDroppedAndReleasesTheCaller) {
  // Nobody serves this context: the call can only end by the context's destruction.
  GMainContext* context = g_main_context_new();
  std::atomic<bool> ran{true};
  std::atomic<bool> returned{false};
  bool task_ran = false;
  std::thread caller([&] {
    ran = CallOnContext(context, [&] { task_ran = true; });
    returned = true;
  });
  // The caller is waiting once its task is attached to the context.
  while (!g_main_context_pending(context)) std::this_thread::yield();
  EXPECT_FALSE(returned);
  g_main_context_unref(context);
  caller.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(task_ran);
}

}  // namespace
}  // namespace lanzhou
