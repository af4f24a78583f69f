// An X server of the test's own (Xvfb) for the windows of the programs a test starts, and
// what a window manager's close box does to a window.
#ifndef TESTS_SUPPORT_VIRTUAL_DISPLAY_H_
#define TESTS_SUPPORT_VIRTUAL_DISPLAY_H_

#include <string>

namespace lanzhou::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number and points this process's DISPLAY at it, with no
  // accessibility bridge and no session bus for the programs it starts.
  VirtualDisplay();
  // Ends the server and removes those variables again.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

// Asks the top-level window titled `title` (UTF-8) shown on DISPLAY to close, as its close
// box does (WM_DELETE_WINDOW). False when no such window is shown.
bool CloseWindowTitled(const std::string& title);

// Waits at most `timeout_ms` until a top-level window titled `title` is shown on DISPLAY.
bool WaitForWindowShown(const std::string& title, int timeout_ms = 60000);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_VIRTUAL_DISPLAY_H_
