// The cache listing: the text the index dumper writes for an index file. CR LF lines:
//
//   History File: <path>
//   <empty>
//   TYPE<TAB>URL<TAB>MODIFIED TIME<TAB>ACCESS TIME<TAB>FILENAME<TAB>DIRECTORY<TAB>HTTP HEADERS
//   one line of seven TAB-separated fields per URL, REDR and LEAK record
//
// Inside a field every byte below 32 or of 128 and above is written as a blank, so no field
// holds a TAB, CR or LF. Times are "MM/DD/YYYY HH:MM:SS" in UTC (empty when not set). REDR
// lines carry the type and the address only. When the file is not an index, the error line
// follows the empty line instead of the header line and the records.
#ifndef PLATFORM_URLCACHE_INDEX_LISTING_H_
#define PLATFORM_URLCACHE_INDEX_LISTING_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/urlcache/index_reader.h"

namespace lanzhou {

// The dumper's own texts. They equal the kListing* texts that the capture reads.
inline constexpr std::string_view kListingHistoryFilePrefix = "History File: ";
inline constexpr std::string_view kListingHeaderLine =
    "TYPE\tURL\tMODIFIED TIME\tACCESS TIME\tFILENAME\tDIRECTORY\tHTTP HEADERS";
inline constexpr std::string_view kListingCannotOpen =
    "ERROR - The index.dat file cannot be opened!";

// Appends one record line, CR LF included.
void AppendRecordLine(const IndexRecord& record, std::string* out);

// Writes the whole listing of `data` (the bytes of the file named `shown_path`) through
// `sink` in pieces of some hundred KiB, so that a large listing is never held whole. False
// when the data is not an index (the listing then ends with the error line) or when the
// sink returned false, which stops the listing.
bool WriteListing(std::string_view shown_path, std::span<const uint8_t> data,
                  const std::function<bool(std::string_view)>& sink, bool* is_index);

// Appends the whole listing of `data`, the bytes of the file named `shown_path`. False
// when the data is not an index: then the listing ends with the error line.
bool AppendListing(std::string_view shown_path, std::span<const uint8_t> data, std::string* out);

// Appends the first two lines and the error line, for a file that could not be read.
void AppendCannotOpenListing(std::string_view shown_path, std::string* out);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_INDEX_LISTING_H_
