// Which port the preview server listens on: 80 when it may bind it, else the first free port
// from 8080 on. Always on 127.0.0.1 only.
#ifndef PLATFORM_WEBSERVER_LISTENING_PORT_H_
#define PLATFORM_WEBSERVER_LISTENING_PORT_H_

#include <functional>

namespace lanzhou::webserver {

inline constexpr int kPreferredPort = 80;
inline constexpr int kFirstFallbackPort = 8080;
inline constexpr int kLastPort = 65535;

// A listening socket on 127.0.0.1:`port` (0: a port the system picks), non-blocking,
// close-on-exec, with address reuse (so a port left in TIME_WAIT counts as free); or -1.
int ListenOnLoopback(int port, int backlog);

// True when a listening socket could be bound to 127.0.0.1:`port` just now (with the same
// address reuse a server sets, so a port left in TIME_WAIT counts as free).
bool CanListenOn(int port);

// Offers the candidate ports in order (80, then 8080, 8081, ...) to `try_port`, skipping
// those CanListenOn refuses, until `try_port` accepts one. Gives that port, or 0 when none
// was accepted.
int ChooseListeningPort(const std::function<bool(int port)>& try_port);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_LISTENING_PORT_H_
