// The archives of a browser cache, as the front ends ask for them: a WARC file with its CDXJ
// index beside it, a WACZ package, or both from one WARC written once.
#ifndef ARCHIVE_CACHE_ARCHIVES_H_
#define ARCHIVE_CACHE_ARCHIVES_H_

#include <string>
#include <vector>

namespace lanzhou {

struct CacheArchiveRequest {
  std::string cache_folder;  // native path of the content folder holding index.dat
  std::string address;       // the address captured
  std::string software;      // "name version"
  std::string warc_path;     // native; empty: no WARC file
  std::string wacz_path;     // native; empty: no WACZ package
};

struct CacheArchiveReport {
  size_t records = 0;                // WARC records written
  std::vector<std::string> skipped;  // cache records left out, with the reason
};

// Writes what `request` asks for. Each file appears whole or not at all; false with `error`
// set when one could not be written (the others written before it stay).
bool WriteCacheArchives(const CacheArchiveRequest& request, CacheArchiveReport* report,
                        std::string* error);

// Where the CDXJ index of a WARC file goes: beside it, "x.warc.gz" giving "x.cdxj".
std::string IndexPathFor(const std::string& warc_path);

}  // namespace lanzhou

#endif  // ARCHIVE_CACHE_ARCHIVES_H_
