// Driving the real program in a test: a copy of lanzhou and its system folder in a scratch
// folder, started on the test's display, driven with xdotool as a user would, and read as a
// screen reader reads it (accessible_tree.py). Every wait is for a state, with a generous
// bound; nothing waits for a fixed time.
#ifndef TESTS_PROGRAM_PROGRAM_DRIVER_H_
#define TESTS_PROGRAM_PROGRAM_DRIVER_H_

#include <functional>
#include <string>
#include <vector>

namespace lanzhou::testing {

// Runs a program (argv[0] looked up in PATH) and gives its standard output; `status` gets its
// exit status (-1 when it could not be run, 124 when it was ended after 30 seconds).
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);

// One accessible object of the program, as accessible_tree.py prints it.
struct Accessible {
  int depth = 0;
  std::string role;
  std::string name;
  std::string states;  // "showing,sensitive,checked" or a part of it
  std::string text;    // "\n" for line ends
  bool Has(const std::string& state) const;
};

class RunningProgram {
 public:
  // Copies the program and its system folder into `folder` and starts it there, with the
  // user's temporary folder at `temp`.
  RunningProgram(const std::string& folder, const std::string& temp);
  // Ends the program if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  int pid() const { return pid_; }

  // The program's accessible objects now, in tree order (empty when it is not on the bus yet);
  // with a title, only those of the window of that title (itself included).
  std::vector<Accessible> Tree(const std::string& window_title = {}) const;
  // The n-th (from 0) object with that role in the window of that title, or an empty one.
  Accessible Nth(const std::string& role, int n, const std::string& window_title) const;

  // The X window of a visible toplevel of the program with that title, or empty.
  std::string WindowNamed(const std::string& title) const;
  // The X window of a visible toplevel of the program that is `width` x `height`, or empty.
  std::string WindowSized(int width, int height) const;

  // Focuses the window and sends keys ("Escape", "Return", "ctrl+a") or types text.
  void Key(const std::string& window, const std::string& keys) const;
  void Type(const std::string& window, const std::string& text) const;
  // Focuses the window and clicks at a point of its client area.
  void Click(const std::string& window, int x, int y) const;
  // Saves a picture of the window.
  void Screenshot(const std::string& window, const std::string& path) const;

  // Waits for the program to end; its exit status, or -1000 when it still runs after `seconds`.
  int WaitForExit(int seconds = 60);

  // What the program wrote to its standard error.
  std::string ErrorOutput() const;

 private:
  std::string folder_;
  int pid_ = -1;
  bool ended_ = false;
};

}  // namespace lanzhou::testing

#endif  // TESTS_PROGRAM_PROGRAM_DRIVER_H_
