// Advisory lock files: who may hold them together, and that a holder that dies releases them.
#include "runtime/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using Kind = FileLock::Kind;

class FileLockTest : public ::testing::Test {
 protected:
  std::string Path() const { return box.Native("the.lock"); }
  testing::Sandbox box;
};

// Which second lock may join a first one, each pair in its own round.
TEST_F(FileLockTest, SharedHoldersJoinAndAnExclusiveOneIsAlone) {
  const struct {
    Kind first, second;
    bool both;
  } cases[] = {
      {Kind::kShared, Kind::kShared, true},
      {Kind::kShared, Kind::kExclusive, false},
      {Kind::kExclusive, Kind::kExclusive, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.first) * 10 + int(c.second));
    FileLock first(Path(), c.first);
    ASSERT_TRUE(first.held());
    FileLock second(Path(), c.second);
    EXPECT_EQ(second.held(), c.both);
    EXPECT_EQ(second.busy(), !c.both);
  }
  // Once the holders are gone, an exclusive lock is free again.
  EXPECT_TRUE(FileLock(Path(), Kind::kExclusive).held());
}

TEST_F(FileLockTest, TheLastSharedHolderAloneBecomesExclusiveAndRemovesTheFile) {
  auto a = std::make_unique<FileLock>(Path(), Kind::kShared);
  auto b = std::make_unique<FileLock>(Path(), Kind::kShared);
  ASSERT_TRUE(a->held() && b->held());
  EXPECT_FALSE(a->TryMakeExclusive()) << "b still holds it";
  a->RemoveFileAndRelease();
  EXPECT_TRUE(fs::exists(Path())) << "only an exclusive holder removes the file";
  a.reset();
  EXPECT_TRUE(b->TryMakeExclusive());
  b->RemoveFileAndRelease();
  EXPECT_FALSE(b->held());
  EXPECT_FALSE(fs::exists(Path()));
}

// A folder itself can be locked: shared holders join, an exclusive one is alone, and nothing
// is made in the folder.
TEST_F(FileLockTest, AFolderIsLockedItselfLeavingNothingInIt) {
  fs::create_directory(box.Native("folder"));
  const std::string folder = box.Native("folder");
  auto a = std::make_unique<FileLock>(folder, Kind::kShared, FileLock::Target::kFolder);
  FileLock b(folder, Kind::kShared, FileLock::Target::kFolder);
  ASSERT_TRUE(a->held() && b.held());
  EXPECT_TRUE(FileLock(folder, Kind::kExclusive, FileLock::Target::kFolder).busy());
  a.reset();
  EXPECT_TRUE(b.TryMakeExclusive());
  b.RemoveFileAndRelease();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(FileLock(box.Native("missing"), Kind::kShared, FileLock::Target::kFolder).held());
  EXPECT_FALSE(fs::exists(box.Native("missing")));
}

// A holder killed in the middle of its work leaves no lock behind.
TEST_F(FileLockTest, AKilledHolderReleasesTheLock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    FileLock held(Path(), Kind::kExclusive);
    char c = held.held() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(FileLock(Path(), Kind::kExclusive).busy());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(FileLock(Path(), Kind::kExclusive).held());
  close(ready[0]);
  close(ready[1]);
}

// A link where the lock file goes is not followed: nothing is locked or made through it.
TEST_F(FileLockTest, ALinkAtThePathIsRefused) {
  fs::create_symlink(box.Native("elsewhere"), Path());
  FileLock lock(Path(), Kind::kExclusive);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(lock.busy());
  EXPECT_FALSE(fs::exists(box.Native("elsewhere")));
}

}  // namespace
}  // namespace lanzhou
