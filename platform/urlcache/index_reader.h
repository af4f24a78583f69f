// Reads the records of a browser-cache index file (index.dat, format 5.2) held in memory.
//
// The reader never trusts the file: every offset, length and string is checked against the
// record and the file, and what cannot be read is left out or left empty. It makes one pass
// over the block area, so a hostile file cannot make it loop. Records are found the way the
// cache's own tools find them: a scan of the block area for allocated URL, REDR and LEAK
// records (the hash tables are not needed to list them). Thread-safe: no shared state.
#ifndef PLATFORM_URLCACHE_INDEX_READER_H_
#define PLATFORM_URLCACHE_INDEX_READER_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace lanzhou {

enum class IndexRecordType { kUrl, kRedirect, kLeak };

// One record. The views point into the caller's buffer and live as long as it does.
struct IndexRecord {
  IndexRecordType type = IndexRecordType::kUrl;
  std::string_view signature;  // the 4 signature bytes: "URL ", "REDR" or "LEAK"
  uint32_t offset = 0;         // absolute file offset of the record
  uint32_t blocks = 0;         // length in 128-byte blocks, as far as the file holds it
  std::string_view location;   // the address (empty when unreadable)
  // The fields below are set for URL and LEAK records only.
  uint64_t modified = 0;           // FILETIME, 0 = not set
  uint64_t accessed = 0;           // FILETIME, 0 = not set
  uint64_t file_size = 0;          // size of the cached file
  std::string_view file_name;      // name of the cached file in its sub-folder, or empty
  uint8_t directory_index = 0xFE;  // 0xFE / 0xFF = no sub-folder
  std::string_view directory;      // name of that sub-folder; empty when none or invalid
  std::string_view headers;        // stored data up to its first NUL (HTTP headers)
  std::string_view after_headers;  // the stored data after that NUL, up to its next NUL
};

// What the file header says.
struct IndexHeader {
  int major = 0;  // format version digits, 5 and 2
  int minor = 0;
  uint32_t file_size = 0;  // bytes the reader uses: the header's size, capped at the real size
  uint32_t first_hash_table = 0;
  uint32_t capacity = 0;                      // blocks
  std::vector<std::string_view> directories;  // 8-byte names, in table order
};

// Checks the header and fills `header`. False when the data is not a format 5.2 index.
bool ReadIndexHeader(std::span<const uint8_t> data, IndexHeader* header);

// Reads the URL, REDR or LEAK record at `offset` (whatever the bitmap says). False when no
// such record starts there.
bool ReadRecordAt(std::span<const uint8_t> data, const IndexHeader& header, uint64_t offset,
                  IndexRecord* record);

// Checks the header and reports each live record, in file order, to `visit`. False (and
// no record) when the data is not a format 5.2 index: wrong signature or version, or
// shorter than the 16 KiB header.
bool ReadIndex(std::span<const uint8_t> data, IndexHeader* header,
               const std::function<void(const IndexRecord&)>& visit);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_INDEX_READER_H_
