// The CDXJ index of a WARC file: one line per response and revisit record,
//   urlkey timestamp
//   {"url":..,"mime":..,"status":..,"digest":..,"length":..,"offset":..,"filename":..}
// where urlkey is the address in its sort-friendly form (host labels reversed, "www."
// dropped, lower case, query arguments sorted), offset and length those of the record's gzip
// member, and digest the payload digest without its "sha256:" label. Lines sort bytewise.
#ifndef ARCHIVE_CDXJ_H_
#define ARCHIVE_CDXJ_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanzhou {

struct CdxjEntry {
  std::string url;
  std::string timestamp;  // 14 digits
  std::string mime;       // empty: left out
  int status = 0;         // 0: left out
  std::string digest;     // without its label; empty: left out
  uint64_t length = 0;
  uint64_t offset = 0;
  std::string filename;
};

// The sort-friendly key of an address ("http://www.Example.com:8080/a?b=2&a=1" gives
// "com,example:8080)/a?a=1&b=2"). Addresses of other schemes are kept as they are.
std::string SurtKey(std::string_view url);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// The index line, ending with a line feed.
std::string CdxjLine(const CdxjEntry& entry);

}  // namespace lanzhou

#endif  // ARCHIVE_CDXJ_H_
