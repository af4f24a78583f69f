// The static check of a finished copy against the capture that made it: the capture
// benchmark's synthetic cache of 10,000 records (half pages full of links into the site, half
// images) is captured through lanzhou-harvest, then the copy is checked in this process.
// Prints "BENCH report_static ratio=<check seconds>/<capture seconds>".

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/synthetic_cache.h"
#include "report/copy_check.h"

namespace fs = std::filesystem;

int main() {
  using namespace lanzhou::bench;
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
      [&] { MustRun(capture); }, 3);
  std::fprintf(stderr, "checked %d pages: %zu missing, %zu live\n", result.pages_checked,
               result.missing.size(), result.live.size());
  PrintBench("report_static", c);
  fs::remove_all(scratch);
  return result.pages_checked == kSyntheticRecords / 2 ? 0 : 1;
}
