// The executable's folder, from which the run directory and the system folder follow.
#include "runtime/executable_folder.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/native_path.h"
#include "runtime/process.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

TEST(ExecutableFolderTest, HoldsTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / program_invocation_short_name)) << folder;
}

// The run directory and the system folder start from that one folder.
TEST(ExecutableFolderTest, RunDirectoryAndSystemFolderFollowFromIt) {
  const std::string folder = ExecutableFolder();
  EXPECT_EQ(NativePath(RunDirectory()), folder);
  const std::string system = NativePath(SystemFolder());
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(fs::path(system).filename(), "system32");
  EXPECT_EQ(folder.rfind(fs::path(system).parent_path().string(), 0), 0u)
      << system << " is not beside " << folder << " or one of its ancestors";
}

}  // namespace
}  // namespace lanzhou
