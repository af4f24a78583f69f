// A whole capture of a synthetic cache of 10,000 records (about 200 MiB) through
// lanzhou-harvest, against `cp -r` of the same content folder run twice (the capture copies
// every byte twice: into the capture folder, then into the site folder). Each side also
// removes its previous result, as the capture run deletes the previous site folder. Before
// each timed run the disk is synced, untimed: otherwise a run pays for writing back what the
// run before it wrote (whichever side that was), and the previous result is removed from the
// disk, as a user's previous copy is, rather than from memory seconds after it was made. With
// CAPTURE_BENCH_KEEP set, the cache and the last output stay for a comparison.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/synthetic_cache.h"

namespace fs = std::filesystem;

int main() {
  using namespace lanzhou::bench;
  const fs::path scratch = MakeScratchFolder("capture-bench");
  fs::path cache = scratch / "cache";
  const SyntheticCacheSizes sizes = WriteSyntheticCache(cache);
  const size_t largest = sizes.largest;
  std::fprintf(stderr, "cache: %d records, %.1f MiB, largest file %zu bytes\n", kSyntheticRecords,
               sizes.total / 1048576.0, largest);

  const std::string harvest = HarvestProgram().string();
  const std::string out = (scratch / "out").string();
  const std::string peer = (scratch / "peer").string();
  double rss = 0;
  Comparison c = CompareAlternating(
      [&] {
        MustRun({harvest, "--cache", cache.string(), "--address", "http://" + kSyntheticSite + "/",
                 "--out", out},
                &rss);
      },
      [&] {
        MustRun({"rm", "-rf", peer});
        MustRun({"mkdir", peer});
        MustRun({"cp", "-r", cache.string(), peer + "/one"});
        MustRun({"cp", "-r", cache.string(), peer + "/two"});
      },
      3, [] { sync(); });
  size_t captured = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(out) / "WWW")) {
    captured += e.is_regular_file() ? 1 : 0;
  }
  std::fprintf(stderr, "captured %zu files; rss limit %.1f MiB\n", captured,
               64 + 3 * largest / 1048576.0);
  PrintBench("capture", c, rss);
  // Kept on request, so that another build's output can be compared with this one's.
  if (std::getenv("CAPTURE_BENCH_KEEP") != nullptr) {
    std::fprintf(stderr, "kept the cache and the output in %s\n", scratch.c_str());
  } else {
    fs::remove_all(scratch);
  }
  return captured == static_cast<size_t>(kSyntheticRecords) ? 0 : 1;
}
