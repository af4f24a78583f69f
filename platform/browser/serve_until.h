// Serving the UI thread's main loop while a browser waits for work of its own (bodies from the
// engine or the server, the cache worker's reports) to end, up to a deadline.
#ifndef PLATFORM_BROWSER_SERVE_UNTIL_H_
#define PLATFORM_BROWSER_SERVE_UNTIL_H_

#include <chrono>
#include <functional>

namespace lanzhou {

// Runs the default main context until `done` holds or `deadline` passes, and says whether
// `done` held. `done` is checked after each dispatch, so whatever makes it true must wake the
// main loop (a source, a posted task); the deadline wakes it by itself. UI thread only.
bool ServeMainLoopUntil(const std::function<bool()>& done,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_SERVE_UNTIL_H_
