#include "runtime/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

#include "runtime/native_path.h"
#include "runtime/window_owner.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_until.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::WaitUntil;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Puts a copy of the probe program at `native`, executable.
void InstallProbe(const std::string& native) {
  fs::create_directories(fs::path(native).parent_path());
  fs::copy_file(PROBE_PATH, native, fs::copy_options::overwrite_existing);
}

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = content.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(content.substr(start, nl - start));
  return lines;
}

// Runs each test in its own current directory, run directory and PATH, restored afterwards.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    saved_run_ = RunDirectory();
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(box_.Native("run"));
    fs::create_directories(box_.Native("cwd"));
    SetRunDirectory(box_.Platform() + "\\run");
    fs::current_path(box_.Native("cwd"));
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    SetRunDirectory(saved_run_);
    setenv("PATH", saved_path_.c_str(), 1);
    SetWindowOwnerLookup(nullptr);
  }
  // The program file the probe recorded in `file`.
  std::string RecordedProgram(const std::string& file) { return Lines(box_.Read(file)).at(0); }

  testing::Sandbox box_;
  fs::path saved_cwd_;
  Text saved_run_;
  std::string saved_path_;
};

TEST(SplitCommandLineTest, FollowsThePlatformRules) {
  struct Case {
    const char* line;
    std::vector<Text> words;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a   b  ", {"prog", "a", "b"}},
      {"\"C:\\dir with space\\prog.exe\" x", {"C:\\dir with space\\prog.exe", "x"}},
      {"pasco.exe \"C:\\path with space\\index.dat\" >tem.dat",
       {"pasco.exe", "C:\\path with space\\index.dat", ">tem.dat"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \\\\server\\share", {"p", "\\\\server\\share"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\"", {"p", ""}},
      {"p $HOME `id` a;b", {"p", "$HOME", "`id`", "a;b"}},
      // A GBK character whose second byte is a backslash does not escape the quote after it.
      {"p \"\xB1\x5C\" x", {"p", "\xB1\x5C", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(ProcessTest, WaitBlocksUntilTheProgramHasEnded) {
  InstallProbe(box_.Native("run/probe.exe"));
  auto start = Clock::now();
  EXPECT_TRUE(RunCommand("probe.exe sleep 300 " + box_.Native("done"), true, 1));
  EXPECT_GE(MillisecondsSince(start), 300);
  EXPECT_TRUE(box_.Exists("done"));
}

// Without waiting, RunCommand returns while the program still runs: this one cannot end before
// the test lets it.
TEST_F(ProcessTest, NoWaitReturnsWhileTheProgramRuns) {
  InstallProbe(box_.Native("run/probe.exe"));
  EXPECT_TRUE(
      RunCommand("probe.exe await " + box_.Native("go") + " " + box_.Native("done"), false));
  EXPECT_FALSE(box_.Exists("done"));
  box_.Write("go", "");
  EXPECT_TRUE(WaitUntil([&] { return box_.Exists("done"); }));
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesFalse) {
  EXPECT_FALSE(RunCommand("no-such-program-4711.exe", true));
  EXPECT_FALSE(RunCommand("", true));
  box_.Write("run/plain.exe", "not a program");  // not executable
  EXPECT_FALSE(RunCommand("plain.exe", true));
  box_.Write("run/broken.exe", "garbage");  // executable, but no format the kernel runs
  fs::permissions(box_.Native("run/broken.exe"), fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_FALSE(RunCommand("broken.exe", true));
}

TEST_F(ProcessTest, LooksInRunDirectoryThenCurrentDirectoryThenPath) {
  InstallProbe(box_.Native("run/who.exe"));
  InstallProbe(box_.Native("cwd/who.exe"));
  InstallProbe(box_.Native("bin/who.exe"));
  setenv("PATH", box_.Native("bin").c_str(), 1);
  std::string out = box_.Native("out");
  ASSERT_TRUE(RunCommand("who.exe record " + out, true));
  EXPECT_EQ(RecordedProgram("out"), box_.Native("run/who.exe"));
  fs::remove(box_.Native("run/who.exe"));
  ASSERT_TRUE(RunCommand("who.exe record " + out, true));
  EXPECT_EQ(RecordedProgram("out"), box_.Native("cwd/who.exe"));
  fs::remove(box_.Native("cwd/who.exe"));
  ASSERT_TRUE(RunCommand("who.exe record " + out, true));
  EXPECT_EQ(RecordedProgram("out"), box_.Native("bin/who.exe"));
}

TEST_F(ProcessTest, FindsTheSystemFolderProgramsAfterTheCurrentDirectory) {
  Text system = SystemFolder();
  ASSERT_FALSE(system.empty());
  EXPECT_TRUE(system.ends_with("\\system32")) << system;
  EXPECT_EQ(FindProgram("cmd.exe"), NativePath(system) + "/cmd.exe");
  InstallProbe(box_.Native("cwd/cmd.exe"));
  EXPECT_EQ(FindProgram("cmd.exe"), "./cmd.exe");
}

TEST_F(ProcessTest, WordsReachTheProgramUnchangedInTheCurrentDirectory) {
  InstallProbe(box_.Native("run/probe.exe"));
  std::string out = box_.Native("out");
  ASSERT_TRUE(RunCommand(
      "probe.exe record \"" + out + "\" \"a path with space\" $HOME `touch x` a;b \"q\\\"q\" *",
      true));
  std::vector<std::string> lines = Lines(box_.Read("out"));
  std::vector<std::string> expected = {box_.Native("run/probe.exe"),
                                       box_.Native("cwd"),
                                       "a path with space",
                                       "$HOME",
                                       "`touch",
                                       "x`",
                                       "a;b",
                                       "q\"q",
                                       "*"};
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(box_.Exists("cwd/x`"));
}

// A program started in a folder of the caller's choice runs there and is looked for there in
// the current directory's place; the caller's own current directory stays as it is.
TEST_F(ProcessTest, RunCommandInStartsTheProgramInTheGivenFolder) {
  InstallProbe(box_.Native("cwd/who.exe"));
  InstallProbe(box_.Native("else/who.exe"));
  InstallProbe(box_.Native("else/sub/who.exe"));
  const Text folder = box_.Platform() + "\\else";
  const std::string out = box_.Native("out");
  const struct {
    Text command;
    std::string program;
  } cases[] = {
      {"who.exe record " + out, box_.Native("else/who.exe")},
      {"sub\\who.exe record " + out, box_.Native("else/sub/who.exe")},
      {"sub/who.exe record " + out, box_.Native("else/sub/who.exe")},
      {box_.Platform() + "\\cwd\\who.exe record " + out, box_.Native("cwd/who.exe")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(out);
    ASSERT_TRUE(RunCommandIn(folder, c.command, true));
    EXPECT_EQ(Lines(box_.Read("out")), (std::vector<std::string>{c.program, box_.Native("else")}));
  }
  EXPECT_EQ(fs::current_path(), fs::path(box_.Native("cwd")));
  // The empty folder is the caller's current directory.
  ASSERT_TRUE(RunCommandIn("", "who.exe record " + out, true));
  EXPECT_EQ(Lines(box_.Read("out")).at(1), box_.Native("cwd"));
  // A folder that cannot be entered starts nothing.
  fs::remove(out);
  EXPECT_FALSE(RunCommandIn(box_.Platform() + "\\missing",
                            box_.Platform() + "\\cwd\\who.exe record " + out, true));
  EXPECT_FALSE(box_.Exists("out"));
}

TEST_F(ProcessTest, ProgramPathWithSpacesRunsQuotedAndUnquoted) {
  InstallProbe(box_.Native("dir with space/probe.exe"));
  Text program = box_.Platform() + "\\dir with space\\probe.exe";
  std::string out = box_.Native("out");
  ASSERT_TRUE(RunCommand("\"" + program + "\" record " + out + " x", true));
  EXPECT_EQ(Lines(box_.Read("out")).at(2), "x");
  fs::remove(out);
  ASSERT_TRUE(RunCommand(program + " record " + out + " y", true));
  EXPECT_EQ(Lines(box_.Read("out")).at(2), "y");
}

// The number of running (not zombie) processes whose program is `native`.
int CountRunning(const std::string& native) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec).string() == native) ++count;
  }
  return count;
}

TEST_F(ProcessTest, TerminatesOneProcessPerCallByNameIgnoringCase) {
  std::string name = "Sleeper-" + std::to_string(getpid()) + ".exe";
  std::string native = box_.Native("run/" + name);
  InstallProbe(native);
  ASSERT_TRUE(RunCommand(name + " sleep 20000", false));
  ASSERT_TRUE(RunCommand(name + " sleep 20000", false));
  EXPECT_EQ(CountRunning(native), 2);

  Text upper = "SLEEPER-" + std::to_string(getpid()) + ".EXE";
  EXPECT_TRUE(TerminateProcessByName(upper));
  auto settled = [&](int n) {
    WaitUntil([&] { return CountRunning(native) == n; });
    return CountRunning(native);
  };
  EXPECT_EQ(settled(1), 1);
  EXPECT_TRUE(TerminateProcessByName(name));
  EXPECT_EQ(settled(0), 0);
  EXPECT_FALSE(TerminateProcessByName(name));
  EXPECT_FALSE(TerminateProcessByName(""));
}

// The process id of a running (not zombie) process whose program is `native`, or 0.
int PidRunning(const std::string& native) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec).string() == native) {
      return std::atoi(entry.path().filename().c_str());
    }
  }
  return 0;
}

// The window lookup of the next test: one title, shown by the process in `window_owner`.
constexpr std::string_view kWindowTitle = "Window Title.exe";
std::atomic<int> window_owner{0};
int LookupOneWindow(std::string_view title) {
  return title == kWindowTitle ? window_owner.load() : 0;
}

TEST_F(ProcessTest, TerminatesTheProcessTheWindowLookupNamesFirst) {
  std::string name = "Holder-" + std::to_string(getpid()) + ".exe";
  std::string native = box_.Native("run/" + name);
  InstallProbe(native);
  ASSERT_TRUE(RunCommand(name + " sleep 20000", false));
  ASSERT_TRUE(WaitUntil([&] { return PidRunning(native) != 0; }));

  // Without a lookup no window is found, and no program is named after the title.
  EXPECT_EQ(FindWindowOwner(kWindowTitle), 0);
  EXPECT_FALSE(TerminateProcessByName(kWindowTitle));
  EXPECT_EQ(CountRunning(native), 1);

  // The calling process is never chosen, even when its window bears the title.
  window_owner = getpid();
  SetWindowOwnerLookup(&LookupOneWindow);
  EXPECT_FALSE(TerminateProcessByName(kWindowTitle));

  window_owner = PidRunning(native);
  EXPECT_EQ(FindWindowOwner(kWindowTitle), window_owner.load());
  EXPECT_EQ(FindWindowOwner("Another Title.exe"), 0);
  EXPECT_TRUE(TerminateProcessByName(kWindowTitle));
  WaitUntil([&] { return CountRunning(native) == 0; });
  EXPECT_EQ(CountRunning(native), 0);
}

// A stand-in for the desktop's handler that notes its arguments.
void InstallHandler(const std::string& native, const std::string& note) {
  std::ofstream(native) << "#!/bin/sh\necho \"$0 $*\" > '" << note << "'\n";
  fs::permissions(native, fs::perms::owner_all);
}

TEST_F(ProcessTest, ShellOpenHandsTheNativePathToTheDesktopHandler) {
  setenv("PATH", box_.Native("bin").c_str(), 1);
  fs::create_directories(box_.Native("bin"));
  fs::create_directories(box_.Native("WWW"));
  // The handler writes its note and then ends; the note is whole once it has one line.
  auto opened = [&]() {
    WaitUntil([&] { return box_.Exists("note") && box_.Read("note").ends_with("\n"); });
    std::string note = box_.Read("note");
    fs::remove(box_.Native("note"));
    return note;
  };
  InstallHandler(box_.Native("bin/xdg-open"), box_.Native("note"));
  ShellOpen(box_.Platform() + "\\WWW");
  EXPECT_EQ(opened(), box_.Native("bin/xdg-open") + " " + box_.Native("WWW") + "\n");
  InstallHandler(box_.Native("bin/gio"), box_.Native("note"));
  ShellOpen(box_.Platform() + "\\WWW");
  EXPECT_EQ(opened(), box_.Native("bin/gio") + " open " + box_.Native("WWW") + "\n");
}

// The routine owns what it writes, so a thread that runs late never writes into a finished
// test.
TEST(StartThreadTest, RunsTheRoutineOnAnotherThread) {
  auto runner = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> ran = runner->get_future();
  ASSERT_TRUE(StartThread([runner] { runner->set_value(std::this_thread::get_id()); }));
  ASSERT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_NE(ran.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace lanzhou
