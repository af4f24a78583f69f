// Aborting the transfers of the process at its end. A suite of its own: the abort cannot be
// undone, so no other test may share its process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "runtime/http.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

using testing::TestServer;

TEST(HttpAbortTest, EndsTransfersUnderWayAndRefusesNewOnes) {
  TestServer server;
  server.ServeStalling("/stall", "partial");
  server.Serve("/ok", "hello");
  // Long limits: only the abort can end these transfers while the test waits.
  HttpClient client(HttpTimeouts{600000, 600000});
  ASSERT_EQ(client.Get(server.Address("/ok")).size(), 5u);
  auto stalled =
      std::async(std::launch::async, [&] { return client.Get(server.Address("/stall")); });
  auto process_wide =
      std::async(std::launch::async, [&] { return HttpGetBytes(server.Address("/stall")); });
  ASSERT_TRUE(server.WaitForRequests("/stall", 2));
  AbortHttpTransfers();
  // libcurl looks at the abort about once a second; the margin is for a busy machine.
  ASSERT_EQ(stalled.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(process_wide.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Bytes kept = stalled.get();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "partial") << "what arrived is kept";
  EXPECT_TRUE(client.Get(server.Address("/ok")).empty());
  EXPECT_TRUE(HttpGetBytes(server.Address("/ok")).empty());
  EXPECT_EQ(server.Requests("/ok"), 1) << "no request goes out after the abort";
}

}  // namespace
}  // namespace lanzhou
