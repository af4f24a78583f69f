// SIGTERM and SIGINT end the preview server cleanly. They are blocked first, before any
// worker thread exists, so that no worker is interrupted; the main thread then either waits
// for one (no display) or lets the window's main loop take them.
#ifndef PLATFORM_WEBSERVER_SHUTDOWN_SIGNALS_H_
#define PLATFORM_WEBSERVER_SHUTDOWN_SIGNALS_H_

namespace lanzhou::webserver {

// Blocks SIGTERM and SIGINT in the calling thread (and so in every thread it starts later)
// and ignores SIGPIPE, so that a client or reader that goes away ends nothing.
void BlockShutdownSignals();

// Unblocks them in the calling thread only, for a main loop that watches for them.
void UnblockShutdownSignals();

// Returns once SIGTERM or SIGINT has arrived; they must be blocked.
void WaitForShutdownSignal();

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_SHUTDOWN_SIGNALS_H_
