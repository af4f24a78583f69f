/*
 * Runs a separate copy of the program for end-to-end tests. RunningProgram copies the program and
 * the system folder into a fresh folder, starts it with standard error sent to a file beside that
 * folder, and kills it when destroyed unless WaitForExit already reaped it. Every query and input
 * goes through RunTool, which runs an outside tool under a time limit and returns what it printed.
 * Tree parses an accessibility dump into Accessible records, which Nth filters. WindowNamed and
 * WindowSized pick window ids from xdotool. Key, Type and Click focus a window before sending
 * input.
 */
#include "tests/program/program_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/wait_until.h"

extern char** environ;

namespace lanzhou::testing {
namespace {

namespace fs = std::filesystem;

// Builds the null-terminated array that posix_spawn takes for argv or envp. The pointers point
// into the buffers of `strings`, so `strings` must outlive the result and stay unchanged while it
// is used.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers(strings.size() + 1, nullptr);
  std::transform(strings.begin(), strings.end(), pointers.begin(),
                 [](std::string& s) { return s.data(); });
  return pointers;
}

// The environment of this process with `name` set to `value`.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& set) {
  // Each inherited entry whose name is in `set` is dropped, and the new pair is added at the end.
  // The prefix check includes the "=", so setting TMP drops "TMP=/old" but keeps "TMPDIR=/x".
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Parses lines such as "WIDTH=640" into a map. Callers index it with operator[], so a key that is
// missing reads as 0.
std::map<std::string, int> Geometry(const std::string& window) {
  std::map<std::string, int> values;
  std::istringstream lines(RunTool({"xdotool", "getwindowgeometry", "--shell", window}));
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return values;
}

// Empty lines are dropped, so the trailing newline of a tool's output gives no empty id.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Returns the tool's standard output. `status` gets the exit code, or -1 when the pipe, the spawn
// or the wait failed or the tool was ended by a signal.
std::string RunTool(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    if (status) *status = -1;
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // A tool that hangs (a focus that never comes, a program that stopped answering the
  // accessibility bus) is ended, so that the test fails with the step that hung.
  std::vector<std::string> args = {"timeout", "-k", "5", "30"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> pointers = Pointers(args);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The write end must be closed here: otherwise the read loop never sees end-of-file, even after
  // the tool exits.
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
  close(out[0]);
  int wait_status = 0;
  if (spawned != 0 || waitpid(pid, &wait_status, 0) != pid) {
    if (status) *status = -1;
    return output;
  }
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 124) {
    std::fprintf(stderr, "RunTool: %s did not end within 30 seconds\n", argv[0].c_str());
  }
  return output;
}

// Commas are added around both strings so that only a whole item matches. For example, "focus" is
// not found in "focusable,visible".
bool Accessible::Has(const std::string& state) const {
  std::string all = "," + states + ",";
  return all.find("," + state + ",") != std::string::npos;
}

RunningProgram::RunningProgram(const std::string& folder, const std::string& temp)
    : folder_(folder) {
  fs::create_directories(folder + "/system32");
  fs::copy_file(LANZHOU_PATH, folder + "/lanzhou", fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::directory_iterator(SYSTEM_FOLDER)) {
    fs::copy_file(entry.path(), folder + "/system32/" + entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  fs::create_directories(temp);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The error file is written in the parent of `folder`, where ErrorOutput reads it back.
  std::string errors = folder + "/../lanzhou-stderr.txt";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {folder + "/lanzhou"};
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<std::string> env = EnvironmentWith({{"TMP", temp}, {"NO_AT_BRIDGE", "0"}});
  std::vector<char*> env_pointers = Pointers(env);
  pid_t started = -1;
  if (posix_spawn(&started, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                  env_pointers.data()) == 0) {
    // pid_ is set only when the spawn succeeded.
    pid_ = started;
  }
  posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !ended_) {
    // waitpid reaps the killed child so that no zombie remains. This step is skipped when
    // WaitForExit has already reaped that pid.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<Accessible> RunningProgram::Tree(const std::string& window_title) const {
  std::vector<Accessible> tree;
  std::string out = RunTool({"/usr/bin/python3", ACCESSIBLE_TREE_PY, std::to_string(pid_)});
  for (const std::string& line : Lines(out)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // Each line holds depth, role, name, states and text, separated by tabs. A missing field
    // becomes empty and extra fields are dropped.
    fields.resize(5);
    Accessible a;
    a.depth = std::atoi(fields[0].c_str());
    a.role = fields[1];
    a.name = fields[2];
    a.states = fields[3];
    // Only \n and \r are turned into control characters; any other escaped character stands for
    // itself. For example, "a\\\\b" gives "a\b", and a lone backslash at the end is kept.
    for (size_t i = 0; i < fields[4].size(); ++i) {
      if (fields[4][i] == '\\' && i + 1 < fields[4].size()) {
        char c = fields[4][++i];
        a.text += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
      } else {
        a.text += fields[4][i];
      }
    }
    tree.push_back(a);
  }
  if (window_title.empty()) return tree;
  // The window's own subtree: from its node to the next window.
  std::vector<Accessible> window;
  bool inside = false;
  for (const Accessible& a : tree) {
    // Each node at depth 0 starts a new window. For nodes at depths 0 "Main", 1, 2, then 0
    // "Other", a title of "Main" collects the first three.
    if (a.depth == 0) inside = a.name == window_title;
    if (inside) window.push_back(a);
  }
  return window;
}

Accessible RunningProgram::Nth(const std::string& role, int n,
                               const std::string& window_title) const {
  std::vector<Accessible> tree = Tree(window_title);
  // n is counted down only on nodes of the matching role, because && short-circuits. So n = 1
  // gives the second such node, and a default Accessible comes back when there is none.
  auto found = std::find_if(tree.begin(), tree.end(),
                            [&](const Accessible& a) { return a.role == role && n-- == 0; });
  return found == tree.end() ? Accessible() : *found;
}

std::string RunningProgram::WindowNamed(const std::string& title) const {
  // The title is anchored as a regular expression, so it must match a visible window's whole name.
  // The first id found is returned.
  std::vector<std::string> ids =
      Lines(RunTool({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid_),
                     "--name", "^" + title + "$"}));
  return ids.empty() ? std::string() : ids.front();
}

std::string RunningProgram::WindowSized(int width, int height) const {
  for (const std::string& id :
       Lines(RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}))) {
    auto g = Geometry(id);
    if (g["WIDTH"] == width && g["HEIGHT"] == height) return id;
  }
  return {};
}

void RunningProgram::Key(const std::string& window, const std::string& keys) const {
  RunTool({"xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", keys});
}

void RunningProgram::Type(const std::string& window, const std::string& text) const {
  RunTool({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "20", text});
}

// x and y are relative to the window. The window's screen position is added because mousemove
// takes screen coordinates.
void RunningProgram::Click(const std::string& window, int x, int y) const {
  auto g = Geometry(window);
  RunTool({"xdotool", "windowfocus", "--sync", window, "mousemove", "--sync",
           std::to_string(g["X"] + x), std::to_string(g["Y"] + y), "click", "1"});
}

void RunningProgram::Screenshot(const std::string& window, const std::string& path) const {
  RunTool({"import", "-window", window, path});
}

// Polls without blocking until the child is reaped or `seconds` pass. It returns -1000 on timeout,
// the exit code on a normal exit, and otherwise the negative signal number, for example -9 after
// SIGKILL.
int RunningProgram::WaitForExit(int seconds) {
  int status = 0;
  bool done = WaitUntil(
      [&] {
        pid_t got = waitpid(pid_, &status, WNOHANG);
        return got == pid_;
      },
      std::chrono::seconds(seconds));
  if (!done) return -1000;
  ended_ = true;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -WTERMSIG(status);
}

std::string RunningProgram::ErrorOutput() const {
  std::ifstream in(folder_ + "/../lanzhou-stderr.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lanzhou::testing
