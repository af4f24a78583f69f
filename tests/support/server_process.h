// A program of the build started by a test (no shell), in a folder of the test's choice, with
// its standard output on a pipe the test reads, ended by the test or when the object goes.
#ifndef TESTS_SUPPORT_SERVER_PROCESS_H_
#define TESTS_SUPPORT_SERVER_PROCESS_H_

#include <string>
#include <vector>

namespace lanzhou::testing {

class ServerProcess {
 public:
  // Starts `program` in `folder`. The environment is the test's own without DISPLAY and
  // WAYLAND_DISPLAY (no window), plus `environment` ("NAME=value" entries).
  ServerProcess(const std::string& program, const std::string& folder,
                const std::vector<std::string>& environment = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int pid() const { return pid_; }
  // The first line the program writes to standard output (without the line end), waiting at
  // most `timeout_ms`; what came so far when it does not finish a line in time.
  std::string FirstLine(int timeout_ms = 30000);
  // Waits at most `timeout_ms` for the program to end: its exit code, 128 + the signal that
  // ended it, or -1 when it still runs.
  int WaitForExit(int timeout_ms = 30000);
  // Sends `signal`, then WaitForExit.
  int SignalAndWait(int signal, int timeout_ms = 30000);

 private:
  int pid_ = -1;
  int out_ = -1;
  int exit_code_ = -1;
  std::string pending_;
};

// The port of an address line "http://127.0.0.1:PORT/", or 0.
int PortOfAddress(const std::string& line);

// Waits at most `timeout_ms` until process `pid` (any process, not only a child) is gone
// from the process list or has become a zombie. True when it has.
bool WaitUntilGone(int pid, int timeout_ms = 30000);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_SERVER_PROCESS_H_
