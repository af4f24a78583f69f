// Starting, waiting for and ending programs; threads; the desktop's default handler.
//
// A command line is split as the platform splits it: the first word is the program (a word in
// double quotes may hold spaces), the other words follow the platform's quoting rules
// (double quotes group, backslashes before a quote escape it). The words reach the child
// unchanged, as GBK bytes, the way the platform hands an ANSI command line to a program. The
// shell is never involved, so "$", "`", ";" and the like are ordinary characters.
//
// Failures are reported through results only. Every function may be called from any thread.
#ifndef RUNTIME_PROCESS_H_
#define RUNTIME_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

// Starts the program that `command_line` names, with the caller's environment and current
// directory and no inherited descriptors beyond standard input, output and error. With
// `wait`, blocks until the program has ended, without a time limit; otherwise returns as soon
// as the program has started (well within one second). `show_mode` is clamped to 1..6; no
// program of ours opens a console window, so it has no further effect on this platform.
// Gives true when the program was started: false when no program of that name is found or it
// cannot be executed. The exit code is not read.
bool RunCommand(std::string_view command_line, bool wait, int show_mode = 2);

// RunCommand with the program started in `folder` (a platform path) as its current directory,
// as if the caller had changed there first: the folder takes the current directory's place
// in the program lookup and for a relative program path. The empty folder is the caller's
// current directory. False as well when the folder cannot be entered.
bool RunCommandIn(std::string_view folder, std::string_view command_line, bool wait,
                  int show_mode = 2);

// The start of RunCommandIn, for a caller that keeps the program: its process id, or -1 when
// it could not be started. The caller waits for it or hands it to ForgetProgram.
int StartCommand(std::string_view folder, std::string_view command_line, int show_mode = 2);

// What RunCommandForExitCode gives for a program that was not started, and for one whose end
// could not be observed.
constexpr int kNotStarted = -1;
constexpr int kUnknownExit = -2;

// RunCommandIn with waiting, for callers that need to know how the program ended: its exit code
// (0 to 255; 128 + the signal number when a signal ended it, as when it crashed or was killed
// for want of memory), kNotStarted when it could not be started, kUnknownExit when its end
// could not be observed.
int RunCommandForExitCode(std::string_view folder, std::string_view command_line,
                          int show_mode = 2);

// Ends (SIGKILL) one process named `name`: the owner of a top-level window on the display
// titled exactly `name`, when the program's window lookup (runtime/window_owner.h) finds one;
// otherwise the first running process, in process-id order, whose program file name (without
// folder) equals `name` regardless of ASCII letter case. One process per call; the calling process
// is never chosen. Returns once the process has ended, or after at most one second. False for an
// empty name, when no process matches, or when the process could not be ended.
bool TerminateProcessByName(std::string_view name);

// This process's id.
int OwnProcessId();

// True when a process with the id `pid` (> 0) exists, whoever owns it.
bool ProcessExists(int pid);

// Runs `routine` on a new detached thread. False when the thread could not be created.
bool StartThread(std::function<void()> routine);

// Opens a folder, file or address with the desktop's default handler ("gio open", else
// "xdg-open"). Does not wait for the handler and reports nothing.
void ShellOpen(std::string_view path);

// The platform's system folder, in platform form without a trailing "\": the folder
// "system32" beside the running executable or beside the nearest of its ancestor folders
// that has one. Empty when there is none.
Text SystemFolder();

// The building blocks of RunCommand, shared with the command interpreter.

// Splits a command line into words by the platform's rules (see above). GBK characters are
// stepped over as a unit, so a second byte never counts as a backslash.
std::vector<Text> SplitCommandLine(std::string_view command_line);

// The native path of the program named `program`: a word holding "\" or "/" is a path
// (relative to the current directory); a bare name is looked for in the run directory, the
// current directory, the system folder and then every folder of PATH. Only executable
// regular files count. Empty when none is found. A non-empty `folder` (platform form) stands
// for the current directory in both.
std::string FindProgram(std::string_view program, std::string_view folder = {});

// Where a started program's standard output goes.
struct OutputRedirect {
  std::string native_path;  // empty: inherited from the caller
  bool append = false;      // ">>" rather than ">"
};

// Where a started program begins: its current directory, native; empty for the caller's.
struct StartFolder {
  std::string native_path;
};

// Starts `program_path` (native) with the argument words `words` (words[0] is the program as
// written) in `folder`. Gives the process id, or -1 when the program could not be started
// (including a redirect file that cannot be opened or a folder that cannot be entered).
int StartProgram(const std::string& program_path, const std::vector<Text>& words,
                 const OutputRedirect& redirect = {}, const StartFolder& folder = {});

// Waits until process `pid` (one started by StartProgram) has ended and gives its exit code;
// 128 + the signal number when a signal ended it, -1 when it cannot be waited for.
int WaitForProgram(int pid);

// Reaps process `pid` on a background thread once it ends, so that nothing waits for it.
void ForgetProgram(int pid);

}  // namespace lanzhou

#endif  // RUNTIME_PROCESS_H_
