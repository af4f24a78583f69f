// A program this process started and may end again. It is held by a process handle taken
// while the program could not yet have been reaped, so ending it can never reach another
// process that took its number later, nor a program of the same name that another process
// started.
#ifndef RUNTIME_OWNED_PROCESS_H_
#define RUNTIME_OWNED_PROCESS_H_

#include <mutex>
#include <string_view>

namespace lanzhou {

class OwnedProcess {
 public:
  OwnedProcess() = default;
  // Closes the handle; the program runs on.
  ~OwnedProcess();
  OwnedProcess(const OwnedProcess&) = delete;
  OwnedProcess& operator=(const OwnedProcess&) = delete;

  // Starts `command_line` in `folder` as RunCommandIn does without waiting (the program is
  // reaped in the background when it ends) and holds it, in place of any program held before
  // (which runs on). False when it could not be started.
  bool Start(std::string_view folder, std::string_view command_line);

  // Ends (SIGKILL) the program held, when it still runs, and returns once it has ended or after
  // at most one second. True when a running program was ended. The program is let go either way.
  bool End();

  // True while the program held runs.
  bool Running();

  // Any thread may call; calls are serialised.
 private:
  void LetGo();
  // Whether the program held runs; the caller holds mutex_.
  bool HeldRuns() const;

  std::mutex mutex_;
  int handle_ = -1;
};

}  // namespace lanzhou

#endif  // RUNTIME_OWNED_PROCESS_H_
