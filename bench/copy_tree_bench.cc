// CopyTree against `cp -r` on a tree of 10,000 files in 500 folders (about 200 MiB).
//
// The source tree is built once in a scratch folder under /tmp and read by every run, so its
// pages are in the page cache (warm) for both sides after the first round; the first round of
// each side is run but not counted. Every run copies into a fresh destination: the previous
// copy is removed and the file system synced before the clock starts, so neither side pays
// for the other's write-back.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "capture/tree_copy.h"

namespace fs = std::filesystem;

namespace lanzhou {
namespace {

constexpr int kTopFolders = 25;
constexpr int kSubFolders = 19;  // 25 + 25 * 19 = 500 folders
constexpr int kFilesPerFolder = 20;
constexpr int kRounds = 5;

// Sizes from 1 KiB to 39 KiB, 20 KiB on average: 10,000 files make about 200 MiB.
void WriteFiles(const fs::path& folder, unsigned& seed) {
  fs::create_directory(folder);
  std::string content;
  for (int i = 0; i < kFilesPerFolder; ++i) {
    size_t size = 1024 * (1 + (seed % 39));
    content.resize(size);
    for (size_t k = 0; k < size; ++k) {
      seed = seed * 1103515245u + 12345u;
      content[k] = static_cast<char>(seed >> 16);
    }
    std::ofstream(folder / ("file" + std::to_string(i) + ".htm"), std::ios::binary) << content;
  }
}

void BuildTree(const fs::path& root) {
  unsigned seed = 1;
  WriteFiles(root, seed);  // the root holds files too; it is not counted among the 500
  for (int t = 0; t < kTopFolders; ++t) {
    fs::path top = root / ("dir" + std::to_string(t));
    WriteFiles(top, seed);
    for (int s = 0; s < kSubFolders; ++s) WriteFiles(top / ("sub" + std::to_string(s)), seed);
  }
}

Text PlatformPath(const fs::path& native) {
  Text out = native.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void FreshDestination(const fs::path& destination) {
  fs::remove_all(destination);
  sync();
}

}  // namespace
}  // namespace lanzhou

int main() {
  using namespace lanzhou;
  char scratch_template[] = "/tmp/lanzhou-copy-tree-XXXXXX";
  if (mkdtemp(scratch_template) == nullptr) return 1;
  fs::path scratch = scratch_template;
  fs::path source = scratch / "source";
  fs::path destination = scratch / "destination";
  BuildTree(source);
  sync();

  std::vector<double> ours, peer;
  bool ok = true;
  for (int round = 0; round <= kRounds; ++round) {
    FreshDestination(destination);
    auto start = std::chrono::steady_clock::now();
    ok = CopyTree(PlatformPath(source), PlatformPath(destination), false) && ok;
    double ours_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FreshDestination(destination);
    bench::ChildRun cp = bench::RunChild({"cp", "-r", source.string(), destination.string()});
    ok = ok && cp.exit_code == 0;
    if (round == 0) continue;  // warms the page cache for both sides
    ours.push_back(ours_seconds);
    peer.push_back(cp.seconds);
  }
  fs::remove_all(scratch);
  if (!ok) {
    std::fprintf(stderr, "copy_tree: a copy failed\n");
    return 1;
  }
  std::printf("# copy_tree: 10,000 files in 500 folders, %d rounds, source page cache warm\n",
              kRounds);
  bench::PrintBench("copy_tree", {Median(ours), Median(peer)});
  return 0;
}
