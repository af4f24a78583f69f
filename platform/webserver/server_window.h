// The preview server's own small window, when a display is present: titled "webserver.exe",
// it shows the address the server serves as a link that opens the default browser. Closing
// the window, SIGTERM or SIGINT ends it.
#ifndef PLATFORM_WEBSERVER_SERVER_WINDOW_H_
#define PLATFORM_WEBSERVER_SERVER_WINDOW_H_

#include <string>

namespace lanzhou::webserver {

inline constexpr char kServerWindowTitle[] = "webserver.exe";

// Shows the window for `address` and returns when it has been closed or SIGTERM or SIGINT
// has arrived (true). Gives false at once when there is no display to show it on. Call from
// the main thread with the shutdown signals blocked (shutdown_signals.h).
bool RunServerWindow(const std::string& address);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_SERVER_WINDOW_H_
