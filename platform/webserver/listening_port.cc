#include "platform/webserver/listening_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanzhou::webserver {

int ListenOnLoopback(int port, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool CanListenOn(int port) {
  const int fd = ListenOnLoopback(port, 1);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ChooseListeningPort(const std::function<bool(int port)>& try_port) {
  // Another program may take a port between the check and the server's own bind, so the
  // caller's attempt decides; the check only spares it hopeless attempts.
  if (CanListenOn(kPreferredPort) && try_port(kPreferredPort)) return kPreferredPort;
  for (int port = kFirstFallbackPort; port <= kLastPort; ++port) {
    if (CanListenOn(port) && try_port(port)) return port;
  }
  return 0;
}

}  // namespace lanzhou::webserver
