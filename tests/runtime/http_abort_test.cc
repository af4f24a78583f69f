// Aborting the transfers of the process at its end. A suite of its own: the abort cannot be
// undone, so no other test may share its process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <span>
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
  // The first transfer has its part in hand before the abort, the second waits for its answer.
  std::promise<void> part_arrived;
  std::string kept;
  auto stalled = std::async(std::launch::async, [&] {
    client.Fetch(server.Address("/stall"), [&](std::span<const std::uint8_t> piece) {
      if (kept.empty()) part_arrived.set_value();
      kept.append(piece.begin(), piece.end());
      return true;
    });
  });
  auto process_wide =
      std::async(std::launch::async, [&] { return HttpGetBytes(server.Address("/stall")); });
  ASSERT_EQ(part_arrived.get_future().wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  ASSERT_TRUE(server.WaitForRequests("/stall", 2));
  AbortHttpTransfers();
  // libcurl looks at the abort about once a second; the margin is for a busy machine.
  ASSERT_EQ(stalled.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(process_wide.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(kept, "partial") << "what arrived is kept";
  EXPECT_TRUE(client.Get(server.Address("/ok")).empty());
  EXPECT_TRUE(HttpGetBytes(server.Address("/ok")).empty());
  EXPECT_EQ(server.Requests("/ok"), 1) << "no request goes out after the abort";
}

}  // namespace
}  // namespace lanzhou
