/*
 * Tests Frontier on its own. Drain pulls entries with Next until none is left and writes each one
 * as address@depth, so one list shows both order and depth.
 */
#include "crawl/frontier.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanzhou::crawl {
namespace {

std::vector<std::string> Drain(Frontier& frontier) {
  std::vector<std::string> order;
  while (std::optional<FrontierEntry> entry = frontier.Next()) {
    order.push_back(entry->address + "@" + std::to_string(entry->depth));
  }
  return order;
}

// Add refuses any address added before, whatever its depth, and the first depth stays: b comes out
// at 1, not 2. Next keeps insertion order, as b before a shows.
TEST(FrontierTest, HandsOutInTheOrderAddedAndEachAddressOnce) {
  Frontier frontier({.max_pages = 100, .max_depth = -1});
  EXPECT_TRUE(frontier.Add("http://s/", 0));
  EXPECT_TRUE(frontier.Add("http://s/b", 1));
  EXPECT_TRUE(frontier.Add("http://s/a", 1));
  EXPECT_FALSE(frontier.Add("http://s/b", 2));
  EXPECT_FALSE(frontier.Add("http://s/", 1));
  EXPECT_EQ(frontier.queued(), 3u);
  EXPECT_EQ(Drain(frontier),
            (std::vector<std::string>{"http://s/@0", "http://s/b@1", "http://s/a@1"}));
  // Handed out is still seen.
  EXPECT_FALSE(frontier.Add("http://s/a", 3));
  EXPECT_FALSE(frontier.Next().has_value());
}

TEST(FrontierTest, ARedirectTargetMarkedSeenIsNotQueuedAgain) {
  // MarkSeen records an address without queueing it, so queued stays 0.
  Frontier frontier({});
  frontier.MarkSeen("http://s/new");
  EXPECT_TRUE(frontier.Seen("http://s/new"));
  EXPECT_FALSE(frontier.Add("http://s/new", 1));
  EXPECT_EQ(frontier.queued(), 0u);
}

TEST(FrontierTest, AddressesDeeperThanTheLimitAreLeftOut) {
  Frontier frontier({.max_pages = 100, .max_depth = 1});
  EXPECT_TRUE(frontier.Add("http://s/", 0));
  EXPECT_TRUE(frontier.Add("http://s/1", 1));
  // Depth 2 exceeds max_depth 1.
  EXPECT_FALSE(frontier.Add("http://s/2", 2));
  // Left out for its depth, it is not taken as seen: a shorter path may still reach it.
  EXPECT_FALSE(frontier.Seen("http://s/2"));
  EXPECT_TRUE(frontier.Add("http://s/2", 1));
}

// Of ten adds under a limit of 3, the first three are kept. total_queued counts every entry ever
// queued, so draining frees no room.
TEST(FrontierTest, NoMoreThanThePageLimitIsEverQueued) {
  Frontier frontier({.max_pages = 3, .max_depth = -1});
  for (int i = 0; i < 10; ++i) frontier.Add("http://s/" + std::to_string(i), 1);
  EXPECT_EQ(frontier.total_queued(), 3u);
  EXPECT_TRUE(frontier.full());
  Drain(frontier);
  EXPECT_FALSE(frontier.Add("http://s/new", 1));
  EXPECT_EQ(frontier.total_queued(), 3u);
}

}  // namespace
}  // namespace lanzhou::crawl
