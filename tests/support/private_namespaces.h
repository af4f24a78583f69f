// Runs a test program in namespaces of its own where the system allows it: a network with
// only its own loopback (so that ports 80 and 8080 are free and nothing else listens), a
// process list holding only the program and what it starts (so that ending a process by
// name can only end one of the test's own), and an empty /tmp of its own. Without the privilege the tests run in the
// shared system, and those that need the isolation say so.
#ifndef TESTS_SUPPORT_PRIVATE_NAMESPACES_H_
#define TESTS_SUPPORT_PRIVATE_NAMESPACES_H_

namespace lanzhou::testing {

// Call first thing in main, before any thread exists. When the namespaces can be made, the
// calling process waits for a child that runs in them and exits with its status: only the
// child returns. Otherwise returns at once in the calling process.
void EnterPrivateNamespaces();

// True in the child that EnterPrivateNamespaces made.
bool InPrivateNamespaces();

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_PRIVATE_NAMESPACES_H_
