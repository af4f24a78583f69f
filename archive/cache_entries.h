// What a browser cache holds, as the archive writer needs it: for every URL record the
// address, the capture time, the stored headers and where the stored body lies; for every
// REDR record the address and, when the cache still holds it, the address it leads to. In
// capture order (by capture time; a redirect takes the time of the record it leads to).
//
// The cache is untrusted: names of sub-folders and files that could lead out of the cache
// folder are refused, and such records are listed as unusable rather than read.
#ifndef ARCHIVE_CACHE_ENTRIES_H_
#define ARCHIVE_CACHE_ENTRIES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lanzhou {

struct CacheEntry {
  enum class Kind { kStored, kRedirect };
  Kind kind = Kind::kStored;
  std::string address;
  int64_t captured = 0;     // Unix seconds (UTC)
  std::string head;         // the stored status line and headers
  std::string body_path;    // native path of the stored body
  std::string target;       // a redirect's target address, empty when unknown
  bool page = false;        // the browser opened it as a page (main-frame document)
  bool page_known = false;  // the cache says which records are pages
};

struct CacheEntries {
  std::vector<CacheEntry> entries;
  std::vector<std::string> unusable;  // addresses of records that cannot be archived, and why
};

// Reads the cache whose content folder (holding index.dat) is `folder`. False with `error`
// set when index.dat cannot be read or is no cache index.
bool ReadCacheEntries(const std::string& folder, CacheEntries* out, std::string* error);

}  // namespace lanzhou

#endif  // ARCHIVE_CACHE_ENTRIES_H_
