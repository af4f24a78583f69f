/*
 * Polls a condition with doubling sleeps until it holds or a deadline passes.
 */
#include "tests/support/wait_until.h"

#include <algorithm>
#include <thread>

namespace lanzhou::testing {

bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kLongestRest(200);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds rest(5);
  while (!holds()) {
    // A final check after the deadline catches a state that arrived during the last sleep.
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(rest);
    rest = std::min(rest * 2, kLongestRest);
  }
  return true;
}

}  // namespace lanzhou::testing
