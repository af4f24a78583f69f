// The main of the GUI suites: an X server of their own, GTK, then the tests. Listing the
// tests (as CTest does to find them) needs neither.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/own_x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus under the X server of our own
  lanzhou::testing::OwnXServer x_server;
  if (!x_server.ok() || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no X server for the GUI tests\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
