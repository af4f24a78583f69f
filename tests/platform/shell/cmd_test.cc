// The command interpreter cmd.exe of the system folder, started the way the system starts it.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/process.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// Each test works in a sandbox that is the current directory and holds the probe program as
// pasco.exe, as the run directory holds the index dumper.
class CmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::copy_file(PROBE_PATH, box_.Native("pasco.exe"));
    fs::current_path(box_.path());
  }
  void TearDown() override { fs::current_path(saved_cwd_); }

  // Runs cmd.exe with `words` after "cmd.exe" and gives its exit code.
  int Cmd(std::vector<Text> words) {
    words.insert(words.begin(), "cmd.exe");
    std::string program = FindProgram("cmd.exe");
    EXPECT_FALSE(program.empty());
    return WaitForProgram(StartProgram(program, words));
  }

  testing::Sandbox box_;
  fs::path saved_cwd_;
};

TEST_F(CmdTest, RunsTheDumperCommandLineWithItsRedirection) {
  box_.Write("dir with space/index.dat", "");
  Text index = box_.Platform() + "\\dir with space\\index.dat";
  ASSERT_TRUE(RunCommand("cmd.exe /c pasco.exe echo \"" + index + "\" >tem.dat", true, 1));
  EXPECT_EQ(box_.Read("tem.dat"), index + "\n");
}

TEST_F(CmdTest, RedirectionFormsTruncateOrAppend) {
  EXPECT_EQ(Cmd({"/c", "pasco.exe", "echo", "one", ">out"}), 0);
  EXPECT_EQ(Cmd({"/c", "pasco.exe", "echo", "two", ">>out"}), 0);
  EXPECT_EQ(box_.Read("out"), "one\ntwo\n");
  EXPECT_EQ(Cmd({"/c", "pasco.exe", "echo", "three", ">", "out"}), 0);
  EXPECT_EQ(box_.Read("out"), "three\n");
  EXPECT_EQ(Cmd({"/C", "pasco.exe", "echo", "four", "1>>out"}), 0);
  EXPECT_EQ(box_.Read("out"), "three\nfour\n");
}

TEST_F(CmdTest, GivesTheCommandsExitCode) {
  EXPECT_EQ(Cmd({"/c", "pasco.exe", "exit", "7"}), 7);
  EXPECT_EQ(Cmd({"/c", "pasco.exe", "exit", "0"}), 0);
}

TEST_F(CmdTest, ShellCharactersStayPlainArguments) {
  ASSERT_TRUE(RunCommand(
      "cmd.exe /c pasco.exe echo \"$HOME\" \"a;touch hacked\" \"`touch hacked`\" $(id) * >out",
      true));
  EXPECT_EQ(box_.Read("out"), "$HOME\na;touch hacked\n`touch hacked`\n$(id)\n*\n");
  EXPECT_FALSE(box_.Exists("hacked"));
}

TEST_F(CmdTest, AQuotedWholeCommandIsSplitAgain) {
  EXPECT_EQ(Cmd({"/c", "pasco.exe echo \"x y\"", ">out"}), 0);
  EXPECT_EQ(box_.Read("out"), "x y\n");
}

TEST_F(CmdTest, UnknownCommandCreatesTheFileAndFails) {
  EXPECT_EQ(Cmd({"/c", "no-such-program.exe", ">out"}), 127);
  EXPECT_TRUE(box_.Exists("out"));
  EXPECT_EQ(box_.Read("out"), "");
  EXPECT_NE(Cmd({"pasco.exe", "echo"}), 0);  // no /c
}

}  // namespace
}  // namespace lanzhou
