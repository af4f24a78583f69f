// The synthetic cache that the capture, WARC and report benchmarks work on: 10,000 records
// (about 200 MiB) under one site, pages full of links into the site and images of noise,
// alternating, drawn from a fixed seed so that every run and every benchmark gets the same
// bytes.
#ifndef BENCH_SYNTHETIC_CACHE_H_
#define BENCH_SYNTHETIC_CACHE_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace lanzhou::bench {

constexpr int kSyntheticRecords = 10000;
// The site the records are under, "bench.site"; its start address is "http://bench.site/".
extern const std::string kSyntheticSite;

struct SyntheticCacheSizes {
  size_t largest = 0;  // the largest body, in bytes
  size_t total = 0;    // all bodies together, in bytes
};

// Writes the cache into `folder`; ends the process with 1 when it cannot.
SyntheticCacheSizes WriteSyntheticCache(const std::filesystem::path& folder);

// A new folder "<name>-XXXXXX" in the temporary folder, for the cache and the copies; ends the
// process with 1 when it cannot be made.
std::filesystem::path MakeScratchFolder(const std::string& name);

// The built lanzhou-harvest, beside the benchmarks' folder.
std::filesystem::path HarvestProgram();

// Runs a program (no shell) and ends the process with 1 when it fails; with `rss`, raises
// *rss to the program's peak memory in MiB.
void MustRun(const std::vector<std::string>& argv, double* rss = nullptr);

}  // namespace lanzhou::bench

#endif  // BENCH_SYNTHETIC_CACHE_H_
