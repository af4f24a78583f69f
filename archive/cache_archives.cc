/*
 * Writes a cache's WARC, CDXJ index and WACZ package as one request asks. The cache index is read
 * once, and one WARC is written from it. That WARC goes to the requested path or, when only a
 * package is asked for, to a scratch file. The package is then built from that WARC and its
 * entries.
 */
#include "archive/cache_archives.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/cache_entries.h"
#include "archive/cache_warc.h"
#include "archive/wacz_package.h"

namespace lanzhou {
namespace {

// A path without '/' is its own base name, since npos + 1 wraps to 0.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file name beside `near` that no other file has, removed again by the destructor.
struct ScratchFile {
  std::string path;
  ~ScratchFile() {
    // The scratch WARC is removed on every return from WriteCacheArchives, after the package is
    // written or when a step fails.
    if (!path.empty()) unlink(path.c_str());
  }
  bool Make(const std::string& near, std::string* error) {
    std::string name = near + ".warc.XXXXXX";
    // mkostemp fills in the XXXXXX with a name no file has yet; the empty file is kept so the name
    // stays taken.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot write beside " + near + ": " + std::strerror(errno);
      return false;
    }
    close(fd);
    path = name;
    return true;
  }
};

}  // namespace

std::string IndexPathFor(const std::string& warc_path) {
  std::string stem = warc_path;
  // For example, "x.warc.gz" gives "x.cdxj", and so does "x.gz".
  if (EndsWith(stem, ".gz")) stem.resize(stem.size() - 3);
  if (EndsWith(stem, ".warc")) stem.resize(stem.size() - 5);
  return stem + ".cdxj";
}

bool WriteCacheArchives(const CacheArchiveRequest& request, CacheArchiveReport* report,
                        std::string* error) {
  // When nothing is asked for, the cache is not read and the report stays as given.
  if (request.warc_path.empty() && request.wacz_path.empty()) return true;
  CacheEntries cache;
  if (!ReadCacheEntries(request.cache_folder, &cache, error)) return false;
  // With a package only, the WARC is written to a scratch file beside the package.
  ScratchFile scratch;
  std::string warc = request.warc_path;
  if (warc.empty()) {
    if (!scratch.Make(request.wacz_path, error)) return false;
    warc = scratch.path;
  }
  // Inside a package the WARC is named kWaczWarcName; on its own, it takes its file's base name.
  const std::string file_name =
      request.warc_path.empty() ? std::string(kWaczWarcName) : BaseName(request.warc_path);
  WarcResult result;
  if (!WriteCacheWarc(cache, {request.address, request.software, file_name}, warc, &result,
                      error)) {
    return false;
  }
  report->records = result.records;
  report->skipped = result.skipped;
  // A CDXJ file is written only beside a WARC the caller asked for; the package gets its own
  // sorted index.
  if (!request.warc_path.empty() &&
      !WriteIndexFile(result.index, IndexPathFor(request.warc_path), error)) {
    return false;
  }
  if (request.wacz_path.empty()) return true;
  const WaczContents contents{.warc_path = warc,
                              .index = SortedIndex(result.entries, std::string(kWaczWarcName)),
                              .pages = result.pages,
                              .software = request.software,
                              .title = request.address};
  return WriteWacz(contents, request.wacz_path, error);
}

}  // namespace lanzhou
