// A started program ended through its handle: the one started, never another of its name.
#include "runtime/owned_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/process.h"

namespace lanzhou {
namespace {

TEST(OwnedProcessTest, EndsTheProgramItStartedAndNoOtherOfTheSameName) {
  // Another program of the same name, started without a handle.
  pid_t other = fork();
  if (other == 0) {
    execlp("sleep", "sleep", "60", nullptr);
    _exit(127);
  }
  OwnedProcess owned;
  ASSERT_TRUE(owned.Start({}, "sleep 60"));
  EXPECT_TRUE(owned.Running());
  EXPECT_TRUE(owned.End());
  EXPECT_FALSE(owned.Running());
  EXPECT_FALSE(owned.End()) << "nothing is held any more";
  EXPECT_TRUE(ProcessExists(other)) << "the other one runs on";
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

TEST(OwnedProcessTest, AProgramThatEndedByItselfIsNotEndedAgain) {
  OwnedProcess owned;
  ASSERT_TRUE(owned.Start({}, "true"));
  for (int i = 0; i < 3000 && owned.Running(); ++i) usleep(10000);
  EXPECT_FALSE(owned.Running());
  EXPECT_FALSE(owned.End());
  EXPECT_FALSE(owned.Start({}, "no-such-program-anywhere"));
  EXPECT_FALSE(owned.Running());
  EXPECT_FALSE(owned.End());
}

}  // namespace
}  // namespace lanzhou
