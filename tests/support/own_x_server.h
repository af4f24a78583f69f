// An X server of the test program's own: a new Xvfb on a display number it picks itself
// (-displayfd), so that GUI suites running side by side never share a screen, a pointer or a
// keyboard focus, and never race for a display number.
#ifndef TESTS_SUPPORT_OWN_X_SERVER_H_
#define TESTS_SUPPORT_OWN_X_SERVER_H_

#include <sys/types.h>

#include <string>

namespace lanzhou::testing {

class OwnXServer {
 public:
  // Starts Xvfb (1280 x 1024) and sets DISPLAY to it; ok() tells whether it came up.
  OwnXServer();
  ~OwnXServer();  // the server stops once the program's last connection to it is gone
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_OWN_X_SERVER_H_
