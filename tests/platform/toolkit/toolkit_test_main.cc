// The main of the toolkit contract suite: an X server of its own for the GTK backend, then
// the tests. Listing the tests needs none, and a death test's child process (which runs a
// single case again) uses the server of the process that started it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/support/own_x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus under the X server of our own
  std::optional<lanzhou::testing::OwnXServer> x_server;
  if (GTEST_FLAG_GET(internal_run_death_test).empty()) x_server.emplace();
  if ((x_server && !x_server->ok()) || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no X server for the GUI tests\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
