// The static check of a finished copy against the capture that made it: the capture
// benchmark's synthetic cache of 10,000 records (half pages full of links into the site, half
// images) is captured through lanzhou-harvest, then the copy is checked in this process.
// Prints "BENCH report_static ratio=<check seconds>/<capture seconds>".
// With a folder as its argument, only checks that copy once and prints the seconds it took
// (for profiling the check on its own); with a second folder, writes the report there too;
// with a third argument, a file of lines "address TAB stored status line", the report shows
// those as the statuses seen at capture.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/harness.h"
#include "bench/synthetic_cache.h"
#include "report/cached_status.h"
#include "report/copy_check.h"
#include "report/report_files.h"

namespace fs = std::filesystem;

namespace {

// The statuses file's lines as the capture run keeps the records' status lines.
std::unordered_map<std::string, std::string> ReadStatuses(const char* path) {
  std::unordered_map<std::string, std::string> statuses;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) statuses[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return statuses;
}

int CheckOnly(const std::string& www, const char* report_folder, const char* statuses) {
  const lanzhou::report::StatusLookup lookup =
      statuses != nullptr ? lanzhou::report::CachedStatusLookup(ReadStatuses(statuses))
                          : lanzhou::report::StatusLookup();
  const auto start = std::chrono::steady_clock::now();
  lanzhou::report::CheckResult result = lanzhou::report::CheckCopy(www, lookup);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("checked %d pages, %d style sheets: %zu missing, %zu live in %.3f s\n",
              result.pages_checked, result.style_sheets_checked, result.missing.size(),
              result.live.size(), took.count());
  if (report_folder != nullptr && !lanzhou::report::WriteReport(report_folder, result)) return 1;
  return result.checked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lanzhou::bench;
  if (argc >= 2 && argc <= 4)
    return CheckOnly(argv[1], argc >= 3 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr);
  const fs::path scratch = MakeScratchFolder("report-bench");
  fs::path cache = scratch / "cache";
  WriteSyntheticCache(cache);
  const std::vector<std::string> capture = {HarvestProgram().string(),
                                            "--cache",
                                            cache.string(),
                                            "--address",
                                            "http://" + kSyntheticSite + "/",
                                            "--out",
                                            (scratch / "out").string()};
  MustRun(capture);  // the first copy, for the first check
  lanzhou::report::CheckResult result;
  Comparison c = CompareAlternating(
      [&] { result = lanzhou::report::CheckCopy((scratch / "out" / "WWW").string()); },
      [&] { MustRun(capture); }, 3, [] { sync(); });
  std::fprintf(stderr, "checked %d pages: %zu missing, %zu live\n", result.pages_checked,
               result.missing.size(), result.live.size());
  PrintBench("report_static", c);
  fs::remove_all(scratch);
  return result.pages_checked == kSyntheticRecords / 2 ? 0 : 1;
}
