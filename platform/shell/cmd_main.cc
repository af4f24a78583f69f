// cmd.exe: the platform's command interpreter, as far as the system uses it.
//
//   cmd.exe /c COMMAND [ARGS...] [>FILE | >>FILE]
//
// Runs COMMAND, looked up as RunCommand looks up a program, with its standard output sent to
// FILE when a redirection is given, and exits with COMMAND's exit code. The words arrive
// already split by the caller's command-line rules; they are handed on as they are and never
// to a shell, so "$", "`", ";" and the like stay ordinary characters.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/native_path.h"
#include "runtime/process.h"

namespace {

using lanzhou::Text;

// The exit code for a command that cannot be found. The platform's interpreter gives 9009,
// which an exit status of eight bits cannot carry; 127 is this platform's usual code for it.
constexpr int kNotRecognized = 127;

bool IsSwitchC(const Text& word) { return word == "/c" || word == "/C"; }

// Takes the standard-output redirections (">FILE", "> FILE", ">>FILE", "1>FILE", ...) out of
// `words`; the last one wins, as with the platform's interpreter.
lanzhou::OutputRedirect TakeRedirect(std::vector<Text>& words) {
  lanzhou::OutputRedirect redirect;
  std::vector<Text> rest;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w.starts_with("1>")) w.remove_prefix(1);
    if (!w.starts_with(">")) {
      rest.push_back(words[i]);
      continue;
    }
    bool append = w.starts_with(">>");
    w.remove_prefix(append ? 2 : 1);
    Text file(w);
    if (file.empty() && i + 1 < words.size()) file = words[++i];
    redirect = {lanzhou::NativePath(file), append};
  }
  words = rest;
  return redirect;
}

// Creates or empties the redirection's file, as the interpreter does before it looks for the
// command.
bool OpenRedirect(const lanzhou::OutputRedirect& redirect) {
  if (redirect.native_path.empty()) return true;
  std::FILE* f = std::fopen(redirect.native_path.c_str(), redirect.append ? "ab" : "wb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Text> words(argv + 1, argv + argc);
  if (words.empty() || !IsSwitchC(words.front())) {
    std::fprintf(stderr, "usage: cmd.exe /c COMMAND [ARGS...] [>FILE | >>FILE]\n");
    return 1;
  }
  words.erase(words.begin());
  lanzhou::OutputRedirect redirect = TakeRedirect(words);
  if (!OpenRedirect(redirect)) {
    std::fprintf(stderr, "The system cannot find the path specified.\n");
    return 1;
  }
  if (words.empty()) return 0;
  std::string program = lanzhou::FindProgram(words.front());
  // "cmd.exe /c "prog arg"": the whole command may arrive as one quoted word.
  if (program.empty() && words.size() == 1) {
    std::vector<Text> inner = lanzhou::SplitCommandLine(words.front());
    if (inner.size() > 1 && !(program = lanzhou::FindProgram(inner.front())).empty()) words = inner;
  }
  if (program.empty()) {
    std::fprintf(stderr,
                 "'%s' is not recognized as an internal or external command,\n"
                 "operable program or batch file.\n",
                 words.front().c_str());
    return kNotRecognized;
  }
  int pid = lanzhou::StartProgram(program, words, redirect);
  if (pid < 0) return 1;
  return lanzhou::WaitForProgram(pid);
}
