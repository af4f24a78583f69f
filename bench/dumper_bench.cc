// The index dumper against msiecfexport on one index.dat of 25,000 records near the
// format's 16 MiB limit, made by our cache writer. Both programs run alternately with their
// output discarded; the line gives the medians.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/harness.h"
#include "platform/urlcache/url_cache_writer.h"
#include "runtime/executable_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace lanzhou;

// Every record goes into one index.dat; the opening comment puts this count near the format's 16
// MiB limit.
constexpr int kRecords = 25000;
// Each round runs both programs once, and the medians are taken over these rounds.
constexpr int kRounds = 7;
// main returns 1 before making any scratch folder when this program is absent.
constexpr const char* kPeer = "/usr/bin/msiecfexport";

fs::path OwnFolder() { return ExecutableFolder(); }

// Records of about 600 bytes (three in four of 5 blocks, the others of 4), as a busy
// cache holds them.
bool FillCache(const fs::path& folder) {
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(folder, &status);
  // A failed open is reported with its message. main then skips timing but still removes the
  // scratch folder.
  if (!writer) {
    std::fprintf(stderr, "dumper_bench: %s\n", status.message.c_str());
    return false;
  }
  // One response serves every record; only its body changes from one record to the next.
  CachedResponse response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                      {"Server", "bench"},
                      {"Cache-Control", "private, max-age=0"},
                      {"Date", "Tue, 25 Aug 2015 11:05:20 GMT"},
                      {"Set-Cookie", std::string(120, 'c')}};
  response.last_modified = CacheClock::time_point(std::chrono::seconds(1425633884));
  for (int i = 0; i < kRecords; ++i) {
    // Records where i % 4 == 0 get an empty session value and the others get 120 s characters, so
    // the longer records are three in four. For example, i = 5 yields
    // section5/article/page5.htm?session= followed by 120 s.
    const std::string address = "http://www.example.com/section" + std::to_string(i % 97) +
                                "/article/page" + std::to_string(i) +
                                ".htm?session=" + std::string(i % 4 == 0 ? 0 : 120, 's');
    // Each body is its own address, so no two records carry the same body.
    response.body = address;
    status = writer->AddUrl(address, response, nullptr);
    // The first failing record stops the fill and is reported by its index.
    if (!status.ok()) {
      std::fprintf(stderr, "dumper_bench: record %d: %s\n", i, status.message.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  if (!fs::exists(kPeer)) {
    std::fprintf(stderr, "dumper_bench: %s is not installed (libmsiecf-utils)\n", kPeer);
    return 1;
  }
  // The dumper is looked for in a "dumper" folder that sits beside the folder this benchmark runs
  // from.
  const fs::path pasco = OwnFolder().parent_path() / "dumper" / "pasco.exe";
  char scratch[] = "/tmp/dumper-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in `scratch` itself, so later paths and the cleanup use the folder
  // actually made.
  if (!mkdtemp(scratch)) return 1;
  const fs::path folder = fs::path(scratch) / "Content.IE5";
  const bool filled = FillCache(folder);
  const std::string index = (folder / "index.dat").string();
  if (filled) {
    std::fprintf(stderr, "dumper_bench: %d records, index.dat %ju bytes\n", kRecords,
                 static_cast<uintmax_t>(fs::file_size(index)));
    // Counts nonzero exits from both programs over all rounds; a child ended by a signal counts
    // too, because RunChild reports it as -1.
    int failures = 0;
    const auto result = bench::CompareAlternating(
        [&] {
          failures += bench::RunChild({pasco.string(), index}).exit_code != 0;
        },
        [&] {
          failures += bench::RunChild({kPeer, index}).exit_code != 0;
        },
        kRounds);
    // Any failed run suppresses the BENCH line, since its times would not come from complete
    // dumps.
    if (failures == 0)
      bench::PrintBench("dumper", result);
    else
      std::fprintf(stderr, "dumper_bench: %d runs failed\n", failures);
  }
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing.
  fs::remove_all(scratch, ec);
  return filled ? 0 : 1;
}
