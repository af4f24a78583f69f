// A whole capture of a synthetic cache of 10,000 records (about 200 MiB) through
// lanzhou-harvest, against `cp -r` of the same content folder run twice (the capture copies
// every byte twice: into the capture folder, then into the site folder). Each side also
// removes its previous result, as the capture run deletes the previous site folder. With
// CAPTURE_BENCH_KEEP set, the cache and the last output stay for a comparison.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/executable_folder.h"

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kFolders = 50;
constexpr int kMinSize = 12 * 1024;  // sizes spread evenly up to kMinSize + kSpread
constexpr int kSpread = 17 * 1024;
const std::string kSite = "bench.site";

fs::path HarvestProgram() {
  return fs::path(lanzhou::ExecutableFolder()).parent_path() / "frame" / "lanzhou-harvest";
}

// A page full of absolute links into the site, or an image of noise.
std::string Body(int i, std::mt19937& random) {
  size_t size = kMinSize + random() % kSpread;
  std::string body;
  body.reserve(size);
  if (i % 2 == 0) {
    while (body.size() < size) {
      body += "<a href=\"http://" + kSite + "/d" + std::to_string(random() % kFolders) + "/p" +
              std::to_string(random() % kRecords) + ".htm\">link</a>\n";
    }
    body.resize(size);
  } else {
    for (size_t k = 0; k < size; ++k) body.push_back(static_cast<char>(random()));
  }
  return body;
}

// Writes the cache; gives the largest file's size in bytes.
size_t WriteCache(const fs::path& folder, double& total_mib) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(folder, &status);
  if (!writer) {
    std::fprintf(stderr, "cannot write the cache: %s\n", status.message.c_str());
    exit(1);
  }
  std::mt19937 random(42);
  size_t largest = 0;
  size_t total = 0;
  for (int i = 0; i < kRecords; ++i) {
    std::string body = Body(i, random);
    CachedResponse response;
    response.headers = {{"Content-Type", i % 2 == 0 ? "text/html" : "image/gif"}};
    response.body = body;
    std::string address = "http://" + kSite + "/d" + std::to_string(i % kFolders) +
                          (i % 2 == 0 ? "/p" : "/i") + std::to_string(i) +
                          (i % 2 == 0 ? ".htm" : ".gif");
    status = writer->AddUrl(address, response, nullptr);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot add %s: %s\n", address.c_str(), status.message.c_str());
      exit(1);
    }
    largest = std::max(largest, body.size());
    total += body.size();
  }
  total_mib = total / 1048576.0;
  return largest;
}

void MustRun(const std::vector<std::string>& argv, double* rss = nullptr) {
  ChildRun run = RunChild(argv);
  if (run.exit_code != 0) {
    std::fprintf(stderr, "%s failed with %d\n", argv[0].c_str(), run.exit_code);
    exit(1);
  }
  if (rss != nullptr) *rss = std::max(*rss, run.max_rss_mib);
}

}  // namespace
}  // namespace lanzhou::bench

int main() {
  using namespace lanzhou::bench;
  std::string base = (fs::temp_directory_path() / "capture-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  fs::path scratch(base);
  fs::path cache = scratch / "cache";
  double total_mib = 0;
  size_t largest = WriteCache(cache, total_mib);
  std::fprintf(stderr, "cache: %d records, %.1f MiB, largest file %zu bytes\n", kRecords, total_mib,
               largest);

  const std::string harvest = HarvestProgram().string();
  const std::string out = (scratch / "out").string();
  const std::string peer = (scratch / "peer").string();
  double rss = 0;
  Comparison c = CompareAlternating(
      [&] {
        MustRun({harvest, "--cache", cache.string(), "--address", "http://" + kSite + "/", "--out",
                 out},
                &rss);
      },
      [&] {
        MustRun({"rm", "-rf", peer});
        MustRun({"mkdir", peer});
        MustRun({"cp", "-r", cache.string(), peer + "/one"});
        MustRun({"cp", "-r", cache.string(), peer + "/two"});
      },
      3);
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
  return captured == static_cast<size_t>(kRecords) ? 0 : 1;
}
