// webserver.exe: serves the folder WWW of the current directory on 127.0.0.1, tells the user
// where (one line on standard output, and a small window when a display is present), and
// runs until its window is closed or SIGTERM or SIGINT arrives. Takes no arguments.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/webserver/preview_server.h"
#include "platform/webserver/server_window.h"
#include "platform/webserver/shutdown_signals.h"

namespace {

// An idle client costs the server one descriptor: the soft limit is raised to the hard one,
// so that thousands of them can wait without turning others away.
void AllowManyConnections() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string CurrentFolder() {
  char* folder = getcwd(nullptr, 0);
  std::string result = folder != nullptr ? folder : ".";
  free(folder);
  return result;
}

}  // namespace

int main() {
  using namespace lanzhou::webserver;
  BlockShutdownSignals();
  AllowManyConnections();
  PreviewServer server(CurrentFolder() + "/WWW");
  if (!server.Start()) {
    std::fprintf(stderr, "webserver.exe: no port on 127.0.0.1 could be opened\n");
    return 1;
  }
  std::printf("%s\n", server.Address().c_str());
  std::fflush(stdout);
  if (!RunServerWindow(server.Address())) WaitForShutdownSignal();
  server.Stop();
  return 0;
}
