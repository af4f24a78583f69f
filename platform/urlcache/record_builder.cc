/*
 * Lays out URL and REDR records as index.dat holds them: a zeroed fixed area, then NUL-terminated
 * strings each padded to 4 bytes, which the fixed fields point at by offsets from the record's
 * start. Each builder fills its fixed fields, and FinishBlocks writes the signature and block
 * count last, once the padded length is known.
 */
#include "platform/urlcache/record_builder.h"

#include <cstring>
#include <string>

#include "platform/urlcache/index_format.h"

namespace lanzhou {
namespace {

namespace f = index_format;

constexpr uint32_t kUnknown30Value = 0x60;  // what every cache entry holds there
constexpr uint8_t kEntryLayoutVersion = 0x10;

// Rounds n up to a multiple of `to`: RoundUp(102, 4) gives 104, and RoundUp(104, 4) stays 104.
uint32_t RoundUp(uint64_t n, uint32_t to) { return static_cast<uint32_t>((n + to - 1) / to * to); }

// Appends a string, its NUL and padding to a multiple of 4; gives its offset.
uint32_t AppendString(std::string_view s, std::vector<uint8_t>* out) {
  // The offset is taken before the insert, so it counts the fixed area and earlier strings: "abc"
  // appended at 100 returns 100 and leaves the size at 104.
  const auto at = static_cast<uint32_t>(out->size());
  out->insert(out->end(), s.begin(), s.end());
  out->push_back(0);
  out->resize(RoundUp(out->size(), 4), 0);
  return at;
}

void FinishBlocks(std::string_view signature, std::vector<uint8_t>* record) {
  // Padding comes first so the block count divides evenly: with 128-byte blocks, a 300-byte record
  // grows to 384 and stores 3.
  record->resize(RoundUp(record->size(), f::kBlockSize), 0);
  std::memcpy(record->data(), signature.data(), 4);
  f::Store32(record->data() + f::kRecordBlocksOffset,
             static_cast<uint32_t>(record->size() / f::kBlockSize));
}

}  // namespace

std::vector<uint8_t> BuildUrlRecord(const UrlRecordFields& fields) {
  std::vector<uint8_t> r(f::kUrlFixedSize, 0);
  const uint32_t location = AppendString(fields.location, &r);
  const uint32_t file_name = AppendString(fields.file_name, &r);
  std::string stored(fields.headers);
  // The extra text follows its own NUL, so the data size counts both NULs: 10 header bytes and a
  // 7-byte extra give 18 stored bytes and a size of 19.
  if (!fields.extra.empty()) stored.append(1, '\0').append(fields.extra);
  const uint32_t data = AppendString(stored, &r);
  uint8_t* p = r.data();
  f::Store64(p + f::kUrlModifiedOffset, fields.modified);
  f::Store64(p + f::kUrlAccessedOffset, fields.accessed);
  f::Store32(p + f::kUrlExpiresOffset, fields.expires);
  f::Store64(p + f::kUrlFileSizeOffset, fields.file_size);
  f::Store32(p + f::kUrlUnknown30Offset, kUnknown30Value);
  f::Store32(p + f::kUrlLocationOffset, location);
  p[f::kUrlDirectoryIndexOffset] = fields.directory_index;
  p[f::kUrlDirectoryIndexOffset + 2] = kEntryLayoutVersion;
  p[f::kUrlDirectoryIndexOffset + 3] = kEntryLayoutVersion;
  f::Store32(p + f::kUrlFileNameOffset, file_name);
  f::Store32(p + f::kUrlFlagsOffset, f::kNormalEntryFlags);
  f::Store32(p + f::kUrlDataOffset, data);
  f::Store32(p + f::kUrlDataSizeOffset, static_cast<uint32_t>(stored.size() + 1));
  f::Store32(p + f::kUrlLastCheckedOffset, fields.checked);
  f::Store32(p + f::kUrlHitsOffset, 1);
  f::Store32(p + f::kUrlLastWrittenOffset, fields.checked);
  FinishBlocks(f::kUrlSignature, &r);
  return r;
}

std::vector<uint8_t> BuildRedirectRecord(std::string_view location, uint32_t target_slot,
                                         uint32_t target_key) {
  // Sizing to the location offset puts the address exactly there, so its returned offset is not
  // needed.
  std::vector<uint8_t> r(f::kRedirectLocationOffset, 0);
  AppendString(location, &r);
  f::Store32(r.data() + f::kRedirectSlotOffset, target_slot);
  f::Store32(r.data() + f::kRedirectKeyOffset, target_key);
  FinishBlocks(f::kRedirectSignature, &r);
  return r;
}

}  // namespace lanzhou
