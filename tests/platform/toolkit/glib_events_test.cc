/*
 * Tests the GLib event dispatcher that SetUp installs and TearDown clears. ProcessEvents
 * dispatches what is pending on the calling thread's context, and DelayWithEvents waits the given
 * milliseconds while dispatching. Idle and timeout sources that count into a local int show what
 * each call dispatched. A thread with no context of its own reaches none of the default context's
 * sources, while a thread that pushes its own context has that context dispatched.
 */
#include "platform/toolkit/glib_events.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/events.h"

namespace lanzhou {
namespace {

using Clock = std::chrono::steady_clock;

// Each source's callback: bumps the int behind `counter` and returns G_SOURCE_REMOVE, so a source
// counts at most once.
gboolean Count(gpointer counter) {
  ++*static_cast<int*>(counter);
  return G_SOURCE_REMOVE;
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallGlibEventDispatcher(); }
  void TearDown() override { SetEventDispatcher(nullptr); }
};

// Adds a one-shot idle source counting into `counter` to `context`.
void AddIdle(GMainContext* context, int* counter) {
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, Count, counter, nullptr);
  g_source_attach(idle, context);
  g_source_unref(idle);
}

TEST_F(EventsTest, ProcessEventsDispatchesWhatIsPendingOnTheWindowThread) {
  int count = 0;
  AddIdle(nullptr, &count);
  AddIdle(nullptr, &count);
  ProcessEvents();
  EXPECT_EQ(count, 2);
}

TEST_F(EventsTest, AThreadWithoutAContextReturnsAtOnceAndLeavesTheWindowThreadsEvents) {
  int count = 0;
  AddIdle(nullptr, &count);
  std::thread([] {
    ProcessEvents();
    auto start = Clock::now();
    DelayWithEvents(50);  // still waits, with nothing to dispatch
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  }).join();
  EXPECT_EQ(count, 0);
  ProcessEvents();
  EXPECT_EQ(count, 1);
}

TEST_F(EventsTest, AThreadWithItsOwnContextDispatchesIt) {
  int count = 0;
  std::thread([&] {
    GMainContext* own = g_main_context_new();
    // As the thread default, `own` is the context that ProcessEvents on this thread dispatches.
    g_main_context_push_thread_default(own);
    AddIdle(own, &count);
    ProcessEvents();
    g_main_context_pop_thread_default(own);
    g_main_context_unref(own);
  }).join();
  EXPECT_EQ(count, 1);
}

TEST_F(EventsTest, DelayWaitsTheTimeWhileDispatching) {
  int count = 0;
  GSource* timer = g_timeout_source_new(50);
  g_source_set_callback(timer, Count, &count, nullptr);
  g_source_attach(timer, nullptr);
  g_source_unref(timer);
  auto start = Clock::now();
  DelayWithEvents(200);
  auto elapsed = Clock::now() - start;
  EXPECT_EQ(count, 1);  // the timer fired during the delay
  EXPECT_GE(elapsed, std::chrono::milliseconds(200)) << "the delay never ends early";
}

TEST_F(EventsTest, DelayOfZeroOrLessReturnsAtOnce) {
  int count = 0;
  AddIdle(nullptr, &count);
  DelayWithEvents(0);
  DelayWithEvents(-5);
  EXPECT_EQ(count, 0);
  // Drains the idle source so it cannot write to `count` after this test has returned.
  ProcessEvents();
}

TEST_F(EventsTest, AnEndlessIdleSourceDoesNotHoldProcessEventsForEver) {
  int count = 0;
  // The callback always returns true, so the source stays attached; ProcessEvents must still
  // return, and g_source_remove detaches the source before `count` leaves scope.
  guint id = g_idle_add([](gpointer c) -> gboolean { return ++*static_cast<int*>(c) > 0; }, &count);
  ProcessEvents();
  g_source_remove(id);
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace lanzhou
