// The web archives of the capture benchmark's synthetic cache (10,000 records, about 200 MiB):
//  - warc_write: writing its WARC (reading the cache, digesting, one gzip member a record)
//    against `gzip -1` of the same bytes, the uncompressed WARC, into a file;
//  - warc_read: lanzhou-harvest --from that WARC (read into a private cache, then captured)
//    against lanzhou-harvest --cache of the cache itself.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/cache_entries.h"
#include "archive/cache_warc.h"
#include "bench/harness.h"
#include "bench/synthetic_cache.h"

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;

void WriteWarc(const fs::path& cache, const std::string& path) {
  CacheEntries entries;
  std::string error;
  WarcResult result;
  if (!ReadCacheEntries(cache.string(), &entries, &error) ||
      !WriteCacheWarc(entries, {"http://" + kSyntheticSite + "/", "bench", "site.warc.gz"}, path,
                      &result, &error)) {
    std::fprintf(stderr, "cannot write the WARC: %s\n", error.c_str());
    exit(1);
  }
}

}  // namespace
}  // namespace lanzhou::bench

int main() {
  using namespace lanzhou::bench;
  const fs::path scratch = MakeScratchFolder("warc-bench");
  const fs::path cache = scratch / "cache";
  WriteSyntheticCache(cache);
  const std::string warc = (scratch / "site.warc.gz").string();
  const std::string plain = (scratch / "site.warc").string();
  WriteWarc(cache, warc);
  MustRun({"sh", "-c", "gzip -dc '" + warc + "' > '" + plain + "'"});
  std::fprintf(stderr, "cache: %d records; WARC %.1f MiB, %.1f MiB uncompressed\n",
               kSyntheticRecords, fs::file_size(warc) / 1048576.0,
               fs::file_size(plain) / 1048576.0);

  const Comparison write =
      CompareAlternating([&] { WriteWarc(cache, warc); },
                         [&] {
                           MustRun({"sh", "-c", "gzip -1 -c '" + plain + "' > '" + plain + ".gz'"});
                         },
                         3);
  PrintBench("warc_write", write);

  const std::string harvest = HarvestProgram().string();
  const std::string address = "http://" + kSyntheticSite + "/";
  const Comparison read = CompareAlternating(
      [&] {
        MustRun({"env", "TMPDIR=" + scratch.string(), harvest, "--from", warc, "--address", address,
                 "--out", (scratch / "from").string()});
      },
      [&] {
        MustRun({harvest, "--cache", cache.string(), "--address", address, "--out",
                 (scratch / "capture").string()});
      },
      3);
  PrintBench("warc_read", read);
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(scratch / "from" / "WWW")) {
    files += e.is_regular_file() ? 1 : 0;
  }
  fs::remove_all(scratch);
  return files == static_cast<size_t>(kSyntheticRecords) ? 0 : 1;
}
