// The static check of a finished copy against the capture that made it: the capture
// benchmark's synthetic cache of 10,000 records (half pages full of links into the site, half
// images) is captured through lanzhou-harvest, then the copy is checked in this process.
// Prints "BENCH report_static ratio=<check seconds>/<capture seconds>".
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "platform/urlcache/url_cache_writer.h"
#include "report/copy_check.h"
#include "runtime/executable_folder.h"

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;

// The capture benchmark's cache: the same records, sizes and seed.
constexpr int kRecords = 10000;
constexpr int kFolders = 50;
constexpr int kMinSize = 12 * 1024;
constexpr int kSpread = 17 * 1024;
const std::string kSite = "bench.site";

fs::path HarvestProgram() {
  return fs::path(lanzhou::ExecutableFolder()).parent_path() / "frame" / "lanzhou-harvest";
}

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

void WriteCache(const fs::path& folder) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(folder, &status);
  if (!writer) {
    std::fprintf(stderr, "cannot write the cache: %s\n", status.message.c_str());
    exit(1);
  }
  std::mt19937 random(42);
  for (int i = 0; i < kRecords; ++i) {
    CachedResponse response;
    response.headers = {{"Content-Type", i % 2 == 0 ? "text/html" : "image/gif"}};
    response.body = Body(i, random);
    std::string address = "http://" + kSite + "/d" + std::to_string(i % kFolders) +
                          (i % 2 == 0 ? "/p" : "/i") + std::to_string(i) +
                          (i % 2 == 0 ? ".htm" : ".gif");
    status = writer->AddUrl(address, response, nullptr);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot add %s: %s\n", address.c_str(), status.message.c_str());
      exit(1);
    }
  }
}

void MustRun(const std::vector<std::string>& argv) {
  if (RunChild(argv).exit_code != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    exit(1);
  }
}

}  // namespace
}  // namespace lanzhou::bench

int main() {
  using namespace lanzhou::bench;
  std::string base = (fs::temp_directory_path() / "report-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  fs::path scratch(base);
  fs::path cache = scratch / "cache";
  WriteCache(cache);
  const std::vector<std::string> capture = {HarvestProgram().string(),
                                            "--cache",
                                            cache.string(),
                                            "--address",
                                            "http://" + kSite + "/",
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
  return result.pages_checked == kRecords / 2 ? 0 : 1;
}
