// Waiting in a test for a state that another process or thread brings about, with a deadline
// generous enough for a busy machine: the wait ends as soon as the state holds.
#ifndef TESTS_SUPPORT_WAIT_UNTIL_H_
#define TESTS_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <functional>

namespace lanzhou::testing {

// Checks `holds` until it is true (gives true) or `limit` has passed (gives false). For states
// with no event to wait on, such as a file another process writes. The rest between two checks
// starts at a few milliseconds and grows to a fifth of a second, so that a state that comes
// soon is seen at once and a costly check (one that asks another process) is not repeated
// back to back through a long wait.
bool WaitUntil(const std::function<bool()>& holds,
               std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_WAIT_UNTIL_H_
