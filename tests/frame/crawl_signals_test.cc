// The stop request as lanzhou-crawl uses it: the first signal asks the crawl to stop, the
// second stops the run; a signal that lands in a thread that unblocked it does not end the
// process.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "frame/stop_signals.h"
#include "tests/support/wait_until.h"

namespace lanzhou {
namespace {

TEST(CrawlSignalsTest, TheFirstSignalAsksTheSecondStops) {
  StopSignals signals(2);
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(testing::WaitUntil([&] { return signals.signalled().load(); }));
  EXPECT_FALSE(signals.stop_requested());
  EXPECT_EQ(signals.signal_number(), SIGTERM);
  kill(getpid(), SIGINT);
  ASSERT_TRUE(testing::WaitUntil([&] { return signals.stop_requested().load(); }));
  EXPECT_EQ(signals.signal_number(), SIGTERM);
}

TEST(CrawlSignalsTest, ASignalInAThreadThatUnblockedItIsCountedNotFatal) {
  StopSignals signals(2);
  std::atomic<bool> unblocked{false};
  std::atomic<bool> done{false};
  std::thread careless([&] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    unblocked = true;
    while (!done) std::this_thread::yield();
  });
  ASSERT_TRUE(testing::WaitUntil([&] { return unblocked.load(); }));
  pthread_kill(careless.native_handle(), SIGINT);
  EXPECT_TRUE(testing::WaitUntil([&] { return signals.signalled().load(); }));
  EXPECT_EQ(signals.signal_number(), SIGINT);
  EXPECT_FALSE(signals.stop_requested());
  done = true;
  careless.join();
}

}  // namespace
}  // namespace lanzhou
