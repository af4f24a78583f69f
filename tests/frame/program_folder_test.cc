// The program refuses a folder it cannot work in, before it touches anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// A program folder whose path holds "\" would be read as another folder (o\x as o/x): the
// program says so and ends, and neither folder gains anything.
TEST(ProgramFolderTest, AFolderWhosePathHoldsABackslashIsRefused) {
#ifndef LANZHOU_PATH
  GTEST_SKIP() << "this build has no program with windows";
#else
  testing::Sandbox box;
  for (const std::string folder : {"o\\x", "a\\..\\b"}) {
    SCOPED_TRACE(folder);
    const fs::path program = fs::path(box.Native(folder)) / "lanzhou";
    fs::create_directories(program.parent_path());
    fs::copy_file(LANZHOU_PATH, program);
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + program.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find(Utf8FromGbk(texts::kRunDirectoryUnusable)), std::string::npos) << out;
    int entries = 0;
    for (auto it = fs::directory_iterator(program.parent_path()); it != fs::directory_iterator();
         ++it) {
      ++entries;
    }
    EXPECT_EQ(entries, 1) << "only the program itself";
  }
  EXPECT_FALSE(fs::exists(box.Native("o/x")));
  EXPECT_FALSE(fs::exists(box.Native("b")));
#endif
}

}  // namespace
}  // namespace lanzhou
