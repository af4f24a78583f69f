// Runs a program of the build (no shell) and captures what it writes, for the tests of the
// platform's executables.
#ifndef TESTS_PLATFORM_CHILD_PROCESS_H_
#define TESTS_PLATFORM_CHILD_PROCESS_H_

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lanzhou::testing {

struct ChildOutput {
  int exit_code = -1;
  std::string out;
  std::string err;
  long max_resident_kib = 0;  // the child's peak resident memory
};

inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

// Runs argv[0] with the given arguments; standard error goes to a temporary file so that
// neither pipe can fill up while the other is read. `memory_limit` (bytes, 0 = none) caps
// the child's address space.
inline ChildOutput RunProgram(const std::vector<std::string>& argv, size_t memory_limit = 0) {
  ChildOutput result;
  int out[2];
  if (pipe(out) != 0) return result;
  FILE* err = tmpfile();
  const pid_t pid = fork();
  if (pid == 0) {
    if (memory_limit != 0) {
      const rlimit limit{memory_limit, memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    dup2(out[1], 1);
    dup2(fileno(err), 2);
    close(out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(126);
  }
  close(out[1]);
  result.out = ReadAllFrom(out[0]);
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.max_resident_kib = usage.ru_maxrss;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  rewind(err);
  result.err = ReadAllFrom(fileno(err));
  fclose(err);
  return result;
}

}  // namespace lanzhou::testing

#endif  // TESTS_PLATFORM_CHILD_PROCESS_H_
