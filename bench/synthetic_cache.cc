/*
 * Builds the shared synthetic cache deterministically. One generator, seeded once, supplies every
 * body's size and bytes in record order, so every run produces the same cache. Records alternate
 * between link pages and noise images and go through UrlCacheWriter, and the body sizes are summed
 * along the way. The helpers make scratch folders, locate the harvest program and run children
 * that must succeed. Every failure ends the process with 1 instead of returning an error.
 */
#include "bench/synthetic_cache.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/harness.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/executable_folder.h"

namespace lanzhou::bench {

const std::string kSyntheticSite = "bench.site";

namespace {

constexpr int kFolders = 50;
constexpr int kMinSize = 12 * 1024;  // sizes spread evenly up to kMinSize + kSpread
// Sizes range from 12288 to 29695 bytes. That averages about 21 KiB, and over 10,000 records comes
// to roughly 200 MiB.
constexpr int kSpread = 17 * 1024;

// A page full of absolute links into the site, or an image of noise.
std::string Body(int i, std::mt19937& random) {
  // For example, a draw of 20000 gives 12288 + 20000 % 17408 = 14880 bytes.
  size_t size = kMinSize + random() % kSpread;
  std::string body;
  body.reserve(size);
  if (i % 2 == 0) {
    // Folder and page number are drawn independently of the real records' addresses, so a link
    // need not name a record that exists.
    while (body.size() < size) {
      body += "<a href=\"http://" + kSyntheticSite + "/d" + std::to_string(random() % kFolders) +
              "/p" + std::to_string(random() % kSyntheticRecords) + ".htm\">link</a>\n";
    }
    // The loop appends whole links until the page reaches its size and may overshoot; the cut can
    // end the page partway through a tag.
    body.resize(size);
  } else {
    // One draw per byte, so the image's size fixes how far the generator advances before the next
    // record.
    for (size_t k = 0; k < size; ++k) body.push_back(static_cast<char>(random()));
  }
  return body;
}

}  // namespace

SyntheticCacheSizes WriteSyntheticCache(const std::filesystem::path& folder) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(folder, &status);
  if (!writer) {
    std::fprintf(stderr, "cannot write the cache: %s\n", status.message.c_str());
    std::exit(1);
  }
  // The seed is fixed. Changing how many draws any body takes shifts the bytes of every later
  // record.
  std::mt19937 random(42);
  SyntheticCacheSizes sizes;
  for (int i = 0; i < kSyntheticRecords; ++i) {
    // The response only points at the body, which is to outlive AddUrl.
    const std::string body = Body(i, random);
    CachedResponse response;
    response.headers = {{"Content-Type", i % 2 == 0 ? "text/html" : "image/gif"}};
    response.body = body;
    const std::string address = "http://" + kSyntheticSite + "/d" + std::to_string(i % kFolders) +
                                (i % 2 == 0 ? "/p" : "/i") + std::to_string(i) +
                                (i % 2 == 0 ? ".htm" : ".gif");
    status = writer->AddUrl(address, response, nullptr);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot add %s: %s\n", address.c_str(), status.message.c_str());
      std::exit(1);
    }
    sizes.largest = std::max(sizes.largest, body.size());
    sizes.total += body.size();
  }
  return sizes;
}

std::filesystem::path MakeScratchFolder(const std::string& name) {
  // mkdtemp rewrites the trailing XXXXXX in place in this writable buffer.
  std::string path = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (mkdtemp(path.data()) == nullptr) std::exit(1);
  return path;
}

std::filesystem::path HarvestProgram() {
  return std::filesystem::path(lanzhou::ExecutableFolder()).parent_path() / "frame" /
         "lanzhou-harvest";
}

void MustRun(const std::vector<std::string>& argv, double* rss) {
  const ChildRun run = RunChild(argv);
  if (run.exit_code != 0) {
    std::fprintf(stderr, "%s failed with %d\n", argv[0].c_str(), run.exit_code);
    std::exit(1);
  }
  // Taking the maximum keeps the peak across several runs that share one `rss`.
  if (rss != nullptr) *rss = std::max(*rss, run.max_rss_mib);
}

}  // namespace lanzhou::bench
