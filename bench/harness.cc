/*
 * Runs benchmark programs and times them. CompareAlternating interleaves two callables round by
 * round, times each on a steady clock and reduces each side to its median, which PrintBench turns
 * into one ratio line. RunChild and StartWithoutDisplay fork and exec a program, building its
 * argument array before the fork. RunChild waits for the child and measures it;
 * StartWithoutDisplay returns the child's id for the caller to wait on.
 */
#include "bench/harness.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lanzhou::bench {
namespace {

// A steady clock, so adjustments to the wall clock during a run do not change the measured time.
double Seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `argv` as execvp takes it: pointers into the strings, ended by a null pointer.
std::vector<char*> ExecArguments(const std::vector<std::string>& argv) {
  // One extra slot stays null as execvp's terminator. The pointers lead into `argv`'s strings, so
  // `argv` must stay alive and unchanged until the exec.
  std::vector<char*> args(argv.size() + 1, nullptr);
  std::transform(argv.begin(), argv.end(), args.begin(),
                 [](const std::string& a) { return const_cast<char*>(a.c_str()); });
  return args;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // Sorting a copy leaves the caller's times in round order. For example, {3, 1, 2} sorts to 1, 2,
  // 3 and gives v[1] = 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

Comparison CompareAlternating(const std::function<void()>& ours, const std::function<void()>& peer,
                              int rounds, const std::function<void()>& settle) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    // Settling runs before each side untimed, so work such as a sync is not counted in either
    // median.
    if (settle) settle();
    a.push_back(Seconds(ours));
    if (settle) settle();
    b.push_back(Seconds(peer));
    std::fprintf(stderr, "round %d: ours %.3f s, peer %.3f s\n", i + 1, a.back(), b.back());
  }
  return {Median(a), Median(b)};
}

void PrintBench(const std::string& name, const Comparison& c, double rss_mib) {
  // Ratio below 1 means ours is faster: 2.0 s against 4.0 s prints ratio=0.500.
  std::printf("BENCH %s ratio=%.3f ours=%.4f peer=%.4f", name.c_str(), c.ours / c.peer, c.ours,
              c.peer);
  if (rss_mib >= 0) std::printf(" rss=%.1f", rss_mib);
  std::printf("\n");
  // Flushed so the line reaches a pipe before the process's later output or exit.
  std::fflush(stdout);
}

ChildRun RunChild(const std::vector<std::string>& argv) {
  ChildRun run;
  // Made before the fork, as everything the child needs: the caller may run threads.
  std::vector<char*> args = ExecArguments(argv);
  // The clock starts before the fork, so the time includes fork and exec as well as the program.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(args[0], args.data());
    // Reached only if the exec fails. _exit skips the parent's exit handlers and stdio buffers
    // copied into the child.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On Linux ru_maxrss is in KiB, so 51200 becomes 50.0 MiB.
  run.max_rss_mib = usage.ru_maxrss / 1024.0;
  // A child ended by a signal reports -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int StartWithoutDisplay(const std::vector<std::string>& argv, const std::string& log) {
  // Everything the child needs is made before the fork: the caller may run threads.
  std::vector<char*> args = ExecArguments(argv);
  const pid_t pid = fork();
  if (pid == 0) {
    // These unsets happen after the fork, so they change only the child's environment.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen(log.c_str(), "w", stderr) == nullptr) {
      _exit(127);
    }
    // execv does no PATH search, so args[0] must be a path to the program.
    execv(args[0], args.data());
    _exit(127);
  }
  // A failed fork returns -1 here, which is the -1 the header promises.
  return pid;
}

}  // namespace lanzhou::bench
