#include "runtime/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "runtime/executable_folder.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/window_owner.h"

extern char** environ;

namespace lanzhou {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The argument words after the program, by the platform's C runtime rules: 2n backslashes
// before a quote give n backslashes and a quote that groups; 2n+1 give n and a literal quote;
// inside a group, "" gives a literal quote; other backslashes stand for themselves.
void SplitArguments(std::string_view line, size_t i, std::vector<Text>& words) {
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) return;
    Text word;
    bool grouped = false;
    while (i < line.size() && (grouped || !IsBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          word.append(n / 2, '\\');
          if (n % 2 == 1) word += '"', ++i;
        } else {
          word.append(n, '\\');
        }
      } else if (line[i] == '"') {
        if (grouped && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          grouped = !grouped;
          ++i;
        }
      } else if (GbkCharacterLength(line, i) == 2) {
        word.append(line.substr(i, 2));
        i += 2;
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
}

// The program word: up to the closing quote when it begins with one, else up to a blank.
// Backslashes stand for themselves. Gives the position after the word.
size_t ProgramWord(std::string_view line, size_t i, Text& word, bool& quoted) {
  quoted = i < line.size() && line[i] == '"';
  if (quoted) {
    size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) close = line.size();
    word = Text(line.substr(i + 1, close - i - 1));
    return std::min(close + 1, line.size());
  }
  size_t end = i;
  while (end < line.size() && !IsBlank(line[end])) {
    end += GbkStep(line, end);
  }
  word = Text(line.substr(i, end - i));
  return end;
}

size_t SkipBlanks(std::string_view line, size_t i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string SearchPathVariable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

// The program file name of process `pid`, without folder; empty for a zombie, a kernel
// thread or a process that has gone.
std::string ProgramFileName(const std::string& pid) {
  std::ifstream stat_file("/proc/" + pid + "/stat");
  std::string stat_line;
  std::getline(stat_file, stat_line);
  size_t paren = stat_line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat_line.size()) return {};
  char state = stat_line[paren + 2];
  if (state == 'Z' || state == 'X') return {};
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", ec).string();
  if (ec) {
    // Another user's process: its exe link is closed to us, its command line is not.
    std::ifstream cmdline("/proc/" + pid + "/cmdline");
    std::getline(cmdline, exe, '\0');
  }
  const std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
    exe.resize(exe.size() - kDeleted.size());
  return exe.substr(exe.rfind('/') + 1);
}

std::vector<int> ProcessIds() {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    std::string_view name = entry->d_name;
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      pids.push_back(std::atoi(entry->d_name));
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// The first process, in process-id order, whose program file name is `name`; 0 when none.
int FirstProcessNamed(const std::string& name, int self) {
  for (int pid : ProcessIds()) {
    if (pid != self && TextEqualsIgnoringCase(ProgramFileName(std::to_string(pid)), name))
      return pid;
  }
  return 0;
}

// Kills process `pid` and waits, at most kEndWaitMs, until it has ended, so that a caller
// may replace its program file at once (a running program's file cannot be written). A
// process descriptor keeps the signal from reaching a new process that took a recycled id.
constexpr int kEndWaitMs = 1000;

bool EndProcess(int pid) {
  int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) return errno != ESRCH && kill(pid, SIGKILL) == 0;
  bool ended = syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0) == 0;
  if (ended) {
    pollfd exited{handle, POLLIN, 0};
    while (poll(&exited, 1, kEndWaitMs) < 0 && errno == EINTR) {
    }
  }
  close(handle);
  return ended;
}

// Resolves the program of a command line and splits its words. An unquoted program word
// that names nothing is extended over the following blanks, one word at a time, the way the
// platform tries "C:\Program Files\x.exe" with and without its spaces.
bool ResolveCommandLine(std::string_view line, std::string_view folder, std::string& program,
                        std::vector<Text>& words) {
  size_t start = SkipBlanks(line, 0);
  Text word;
  bool quoted = false;
  size_t end = ProgramWord(line, start, word, quoted);
  program = FindProgram(word, folder);
  while (program.empty() && !quoted && end < line.size()) {
    size_t next = SkipBlanks(line, end);
    if (next >= line.size()) break;
    Text more;
    bool unused = false;
    end = ProgramWord(line, next, more, unused);
    word = Text(line.substr(start, end - start));
    program = FindProgram(word, folder);
  }
  if (program.empty()) return false;
  words = {word};
  SplitArguments(line, end, words);
  return true;
}

}  // namespace

std::vector<Text> SplitCommandLine(std::string_view command_line) {
  std::vector<Text> words;
  size_t start = SkipBlanks(command_line, 0);
  if (start >= command_line.size()) return words;
  Text word;
  bool quoted = false;
  size_t end = ProgramWord(command_line, start, word, quoted);
  words.push_back(word);
  SplitArguments(command_line, end, words);
  return words;
}

std::string FindProgram(std::string_view program, std::string_view folder) {
  if (program.empty()) return {};
  const Text current = folder.empty() ? Text(".") : Text(folder);
  if (program.find_first_of("\\/") != std::string_view::npos) {
    std::string path = NativePath(program);
    if (path.front() != '/') path = NativePath(current) + "/" + path;
    return IsExecutableFile(path) ? path : std::string();
  }
  std::string name = Utf8FromGbk(program);
  for (const Text& place : {RunDirectory(), current, SystemFolder()}) {
    if (place.empty()) continue;
    std::string candidate = NativePath(place) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return SearchPathVariable(name);
}

int StartProgram(const std::string& program_path, const std::vector<Text>& words,
                 const OutputRedirect& redirect, const StartFolder& folder) {
  int out = -1;
  if (!redirect.native_path.empty()) {
    int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (redirect.append ? O_APPEND : O_TRUNC);
    out = open(redirect.native_path.c_str(), mode, 0666);
    if (out < 0) return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  // The child enters its folder itself: changing the whole process's directory would move
  // every other thread with it.
  if (!folder.native_path.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, folder.native_path.c_str());
  }
  // The platform starts programs without inherited handles: only 0, 1 and 2 pass.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Signal dispositions and the mask of a GUI thread must not leak into the program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  std::transform(words.begin(), words.end(), std::back_inserter(argv),
                 [](const Text& w) { return const_cast<char*>(w.c_str()); });
  if (argv.empty()) argv.push_back(const_cast<char*>(program_path.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // glibc reports a failed exec through the result, so a program that cannot run is no
  // started child.
  int error = posix_spawn(&pid, program_path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (out >= 0) close(out);
  return error == 0 ? pid : -1;
}

int WaitForProgram(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void ForgetProgram(int pid) {
  try {
    std::thread([pid] { WaitForProgram(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the ended program stays a zombie until we exit; nothing else breaks.
  }
}

bool RunCommand(std::string_view command_line, bool wait, int show_mode) {
  return RunCommandIn({}, command_line, wait, show_mode);
}

int StartCommand(std::string_view folder, std::string_view command_line, int show_mode) {
  // The show mode selects a console window's state on the platform; our programs have none.
  [[maybe_unused]] int show = std::clamp(show_mode, 1, 6);
  std::string program;
  std::vector<Text> words;
  if (!ResolveCommandLine(command_line, folder, program, words)) return -1;
  StartFolder start;
  if (!folder.empty()) start.native_path = NativePath(folder);
  return StartProgram(program, words, {}, start);
}

bool RunCommandIn(std::string_view folder, std::string_view command_line, bool wait,
                  int show_mode) {
  if (wait) return RunCommandForExitCode(folder, command_line, show_mode) != kNotStarted;
  int pid = StartCommand(folder, command_line, show_mode);
  if (pid < 0) return false;
  ForgetProgram(pid);
  return true;
}

int RunCommandForExitCode(std::string_view folder, std::string_view command_line, int show_mode) {
  int pid = StartCommand(folder, command_line, show_mode);
  if (pid < 0) return kNotStarted;
  // A program that cannot be waited for has still been started; its outcome is unknown.
  int code = WaitForProgram(pid);
  return code < 0 ? kUnknownExit : code;
}

int OwnProcessId() { return getpid(); }

bool ProcessExists(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool TerminateProcessByName(std::string_view name) {
  if (name.empty()) return false;
  std::string wanted = Utf8FromGbk(name);
  int self = getpid();
  // A top-level window of that title names its process first, as on the platform, when the
  // program has installed a window lookup (runtime/window_owner.h).
  int pid = FindWindowOwner(wanted);
  if (pid == self) pid = 0;
  if (pid <= 0) pid = FirstProcessNamed(wanted, self);
  return pid > 0 && EndProcess(pid);
}

bool StartThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void ShellOpen(std::string_view path) {
  // An address goes to the handler as it is; a path in platform form becomes native first.
  std::string target =
      path.find("://") != std::string_view::npos ? Utf8FromGbk(path) : NativePath(path);
  std::string gio = SearchPathVariable("gio");
  std::vector<Text> words = {"gio", "open", target};
  std::string program = gio;
  if (gio.empty()) {
    program = SearchPathVariable("xdg-open");
    words = {"xdg-open", target};
  }
  if (program.empty()) return;
  int pid = StartProgram(program, words);
  if (pid >= 0) ForgetProgram(pid);
}

Text SystemFolder() {
  std::filesystem::path folder = ExecutableFolder();
  std::error_code ec;
  while (!folder.empty()) {
    std::filesystem::path candidate = folder / "system32";
    if (std::filesystem::is_directory(candidate, ec)) {
      std::string native = candidate.string();
      std::replace(native.begin(), native.end(), '/', '\\');
      return GbkFromUtf8(native);
    }
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return {};
}

}  // namespace lanzhou
