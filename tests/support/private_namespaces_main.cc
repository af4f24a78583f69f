// The main of the suites that start servers and end processes by name: each runs in
// namespaces of its own (private_namespaces.h).
#include <gtest/gtest.h>

#include "tests/support/private_namespaces.h"

int main(int argc, char** argv) {
  lanzhou::testing::EnterPrivateNamespaces();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
