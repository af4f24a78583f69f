/*
 * Tests the event hooks. SetEventDispatcher installs a function that ProcessEvents calls until it
 * returns false. With no dispatcher installed, ProcessEvents dispatches nothing and
 * DelayWithEvents still waits the full time.
 */
#include "runtime/events.h"

#include <gtest/gtest.h>

#include <chrono>

namespace lanzhou {
namespace {

// These globals are shared by the tests; each test that uses them sets them first.
int dispatched = 0;
int pending = 0;

// A dispatcher over a counter of pending events.
bool DispatchCounted() {
  // Returning false tells ProcessEvents that nothing is left, so three pending events give exactly
  // three calls that return true.
  if (pending == 0) return false;
  --pending;
  ++dispatched;
  return true;
}

TEST(EventsTest, WithoutAToolkitNothingIsDispatchedAndDelaysStillWait) {
  SetEventDispatcher(nullptr);
  ProcessEvents();
  auto start = std::chrono::steady_clock::now();
  DelayWithEvents(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(EventsTest, ProcessEventsDispatchesThroughTheInstalledDispatcherUntilNothingIsLeft) {
  SetEventDispatcher(DispatchCounted);
  dispatched = 0;
  pending = 3;
  ProcessEvents();
  EXPECT_EQ(dispatched, 3);
  EXPECT_EQ(pending, 0);
  // The dispatcher is removed so that later tests start without it.
  SetEventDispatcher(nullptr);
}

}  // namespace
}  // namespace lanzhou
