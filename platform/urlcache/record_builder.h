// Builds the bytes of URL and REDR records (format 5.2), whole blocks, zero fill.
#ifndef PLATFORM_URLCACHE_RECORD_BUILDER_H_
#define PLATFORM_URLCACHE_RECORD_BUILDER_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace lanzhou {

struct UrlRecordFields {
  std::string_view location;
  std::string_view file_name;
  std::string_view headers;  // stored with a NUL after it, counted in the data size
  // Stored after the headers' NUL with a NUL of its own, counted in the data size: readers
  // that take the headers up to their NUL (the cache's own tools do) never see it.
  std::string_view extra;
  uint8_t directory_index = 0;
  uint64_t modified = 0;  // FILETIME
  uint64_t accessed = 0;  // FILETIME
  uint32_t expires = 0;   // FAT time, 0 = none
  uint32_t checked = 0;   // FAT time
  uint64_t file_size = 0;
};

std::vector<uint8_t> BuildUrlRecord(const UrlRecordFields& fields);

// `target_slot` and `target_key` name the hash slot of the record the address leads to,
// 0 when it is not in the cache.
std::vector<uint8_t> BuildRedirectRecord(std::string_view location, uint32_t target_slot,
                                         uint32_t target_key);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_RECORD_BUILDER_H_
