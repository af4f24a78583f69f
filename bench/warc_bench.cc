// The web archives of the capture benchmark's synthetic cache (10,000 records, about 200 MiB):
//  - warc_write: writing its WARC (reading the cache, digesting, one gzip member a record)
//    against `gzip -1` of the same bytes, the uncompressed WARC, into a file;
//  - warc_read: lanzhou-harvest --from that WARC (read into a private cache, then captured)
//    against lanzhou-harvest --cache of the cache itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/cache_entries.h"
#include "archive/cache_warc.h"
#include "bench/harness.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/executable_folder.h"

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kFolders = 50;
constexpr int kMinSize = 12 * 1024;
constexpr int kSpread = 17 * 1024;
const std::string kSite = "bench.site";

fs::path HarvestProgram() {
  return fs::path(lanzhou::ExecutableFolder()).parent_path() / "frame" / "lanzhou-harvest";
}

// The same cache as the capture benchmark's: pages full of links into the site and images
// of noise, alternating.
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
    std::string body = Body(i, random);
    CachedResponse response;
    response.headers = {{"Content-Type", i % 2 == 0 ? "text/html" : "image/gif"}};
    response.body = body;
    const std::string address = "http://" + kSite + "/d" + std::to_string(i % kFolders) +
                                (i % 2 == 0 ? "/p" : "/i") + std::to_string(i) +
                                (i % 2 == 0 ? ".htm" : ".gif");
    if (!writer->AddUrl(address, response, nullptr).ok()) exit(1);
  }
}

void MustRun(const std::vector<std::string>& argv) {
  if (RunChild(argv).exit_code != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    exit(1);
  }
}

void WriteWarc(const fs::path& cache, const std::string& path) {
  CacheEntries entries;
  std::string error;
  WarcResult result;
  if (!ReadCacheEntries(cache.string(), &entries, &error) ||
      !WriteCacheWarc(entries, {"http://" + kSite + "/", "bench", "site.warc.gz"}, path, &result,
                      &error)) {
    std::fprintf(stderr, "cannot write the WARC: %s\n", error.c_str());
    exit(1);
  }
}

}  // namespace
}  // namespace lanzhou::bench

int main() {
  using namespace lanzhou::bench;
  std::string base = (fs::temp_directory_path() / "warc-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const fs::path scratch(base);
  const fs::path cache = scratch / "cache";
  WriteCache(cache);
  const std::string warc = (scratch / "site.warc.gz").string();
  const std::string plain = (scratch / "site.warc").string();
  WriteWarc(cache, warc);
  MustRun({"sh", "-c", "gzip -dc '" + warc + "' > '" + plain + "'"});
  std::fprintf(stderr, "cache: %d records; WARC %.1f MiB, %.1f MiB uncompressed\n", kRecords,
               fs::file_size(warc) / 1048576.0, fs::file_size(plain) / 1048576.0);

  const Comparison write =
      CompareAlternating([&] { WriteWarc(cache, warc); },
                         [&] {
                           MustRun({"sh", "-c", "gzip -1 -c '" + plain + "' > '" + plain + ".gz'"});
                         },
                         3);
  PrintBench("warc_write", write);

  const std::string harvest = HarvestProgram().string();
  const std::string address = "http://" + kSite + "/";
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
  return files == static_cast<size_t>(kRecords) ? 0 : 1;
}
