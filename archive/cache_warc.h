// A browser cache as a WARC/1.1 file: warcinfo first, then in capture order for every stored
// response a response record (or, for a payload archived before, a revisit record) followed by
// its request record, and for every redirect a 3xx response and its request. Gives the CDXJ
// index of what it wrote and the pages the browser opened.
#ifndef ARCHIVE_CACHE_WARC_H_
#define ARCHIVE_CACHE_WARC_H_

#include <cstdint>
#include <string>
#include <vector>

#include "archive/cache_entries.h"
#include "archive/cdxj.h"

namespace lanzhou {

struct WarcOptions {
  std::string address;    // the address captured, named in warcinfo
  std::string software;   // "name version"
  std::string file_name;  // the file name the index and warcinfo give for the WARC
};

struct ArchivedPage {
  std::string url;
  std::string date;  // WARC-Date of its record
};

struct WarcResult {
  std::vector<std::string> index;  // CDXJ lines, sorted bytewise
  std::vector<CdxjEntry> entries;  // what the lines say, in file order
  std::vector<ArchivedPage> pages;
  std::vector<std::string> skipped;  // addresses left out, with the reason
  size_t records = 0;
};

// Writes the WARC of `cache` to `path` (replacing it only when the whole file is written).
// False with `error` set when the file cannot be written or a stored body changes while it
// is archived; records whose stored body is missing or unusable are skipped and listed.
bool WriteCacheWarc(const CacheEntries& cache, const WarcOptions& options, const std::string& path,
                    WarcResult* result, std::string* error);

// The index lines of `entries` naming the WARC `filename`, sorted bytewise.
std::vector<std::string> SortedIndex(std::vector<CdxjEntry> entries, const std::string& filename);

// Writes the sorted index lines to `path`, whole or not at all.
bool WriteIndexFile(const std::vector<std::string>& lines, const std::string& path,
                    std::string* error);

// The WARC-Target-URI form of an address: bytes that a header value cannot carry (controls,
// blanks) percent-encoded.
std::string TargetUriOf(std::string_view address);

}  // namespace lanzhou

#endif  // ARCHIVE_CACHE_WARC_H_
