// Shared timing for benchmarks: ours and a peer run alternately in the same process run, and
// the medians are compared on one machine-readable line.
#ifndef BENCH_HARNESS_H_
#define BENCH_HARNESS_H_

#include <functional>
#include <string>
#include <vector>

namespace lanzhou::bench {

struct Comparison {
  double ours = 0;  // median seconds
  double peer = 0;  // median seconds
};

// Runs `ours` then `peer`, `rounds` times, and gives the median time of each (each round's
// times go to standard error). With `settle`, it runs, untimed, before each of them.
Comparison CompareAlternating(const std::function<void()>& ours, const std::function<void()>& peer,
                              int rounds, const std::function<void()>& settle = {});

// Prints "BENCH <name> ratio=<ours/peer> ours=<s> peer=<s>" and " rss=<MiB>" when given.
void PrintBench(const std::string& name, const Comparison& c, double rss_mib = -1);

struct ChildRun {
  double seconds = 0;
  double max_rss_mib = 0;
  int exit_code = -1;
};
// Runs a program (no shell) with its output discarded, and measures it.
ChildRun RunChild(const std::vector<std::string>& argv);

// Starts a program (no shell) as on a machine without a desktop: no DISPLAY or
// WAYLAND_DISPLAY, its standard output discarded, its standard error into `log`. Gives its
// process id (the caller waits for it), or -1.
int StartWithoutDisplay(const std::vector<std::string>& argv, const std::string& log);

}  // namespace lanzhou::bench

#endif  // BENCH_HARNESS_H_
