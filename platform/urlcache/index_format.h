// Layout constants of the browser-cache index file (index.dat, format 5.2) and little-endian
// access to its bytes. The reader and the writer share these; see
// design/index-dat-format.md for what each field means.
#ifndef PLATFORM_URLCACHE_INDEX_FORMAT_H_
#define PLATFORM_URLCACHE_INDEX_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lanzhou::index_format {

// File header.
inline constexpr std::string_view kSignature52 = "Client UrlCache MMF Ver 5.2";  // + NUL
inline constexpr std::string_view kSignaturePrefix = "Client UrlCache MMF Ver ";
// Header field holding the file's stated size. The reader caps it at the real data size;
// IndexImage::Load rejects any stated size that differs from what the data and the capacity allow.
inline constexpr uint32_t kFileSizeOffset = 0x1C;
inline constexpr uint32_t kHashOffsetOffset = 0x20;
inline constexpr uint32_t kCapacityOffset = 0x24;
// Count of allocated blocks. IndexImage rewrites it from its in-memory counter on every
// TakeChanges.
inline constexpr uint32_t kAllocatedOffset = 0x28;
inline constexpr uint32_t kQuotaOffset = 0x30;
inline constexpr uint32_t kUsageOffset = 0x38;
inline constexpr uint32_t kDirectoryCountOffset = 0x48;
// Up to 32 entries of 12 bytes each: a 4-byte file count, then an 8-byte name that need not end
// with a NUL.
inline constexpr uint32_t kDirectoryTableOffset = 0x4C;
inline constexpr uint32_t kDirectoryEntrySize = 12;
inline constexpr uint32_t kDirectoryNameSize = 8;
inline constexpr uint32_t kMaxDirectories = 32;
// One bit per block: block b is bit b % 8 of byte b / 8. The bitmap is 0x3DB0 bytes long and ends
// exactly at 0x4000, where the blocks begin.
inline constexpr uint32_t kBitmapOffset = 0x250;
inline constexpr uint32_t kBitmapBytes = 0x3DB0;

// Blocks.
inline constexpr uint32_t kBlockSize = 128;
inline constexpr uint32_t kBlockAreaOffset = 0x4000;
inline constexpr uint32_t kGrowBlocks = 128;              // the file grows 16 KiB at a time
// The bitmap size bounds the block count: 0x3DB0 bytes * 8 bits = 126,336 blocks.
inline constexpr uint32_t kMaxBlocks = kBitmapBytes * 8;  // 126,336 blocks
// 0x4000 + 126,336 * 128 = 16,187,392 bytes. That is 988 * 0x4000, so it passes the
// multiple-of-0x4000 check in IndexImage::Load.
inline constexpr uint32_t kMaxFileSize = kBlockAreaOffset + kMaxBlocks * kBlockSize;

// Records.
inline constexpr std::string_view kHashSignature = "HASH";
inline constexpr std::string_view kUrlSignature = "URL ";
inline constexpr std::string_view kRedirectSignature = "REDR";
inline constexpr std::string_view kLeakSignature = "LEAK";
// Every record and hash table keeps its length in blocks at byte 4, right after its 4-byte
// signature.
inline constexpr uint32_t kRecordBlocksOffset = 4;

// HASH table.
inline constexpr uint32_t kHashTableBlocks = 32;
inline constexpr uint32_t kHashNextOffset = 0x08;
inline constexpr uint32_t kHashSequenceOffset = 0x0C;
// 64 buckets of 7 slots. Each slot is 8 bytes, a key and then an absolute record offset, so the
// 448 slots end at 0x10 + 3,584 = 3,600 bytes, inside the 4,096-byte table.
inline constexpr uint32_t kHashSlotsOffset = 0x10;
inline constexpr uint32_t kHashBuckets = 64;
inline constexpr uint32_t kHashSlotsPerBucket = 7;
inline constexpr uint32_t kHashSlots = kHashBuckets * kHashSlotsPerBucket;
// The low 6 bits of a slot key hold its type; the other bits hold the matching bits of the URL
// hash.
inline constexpr uint32_t kSlotTypeMask = 0x3F;
inline constexpr uint32_t kSlotUrl = 0;
inline constexpr uint32_t kSlotDeleted = 1;
inline constexpr uint32_t kSlotEmpty = 3;
inline constexpr uint32_t kSlotRedirect = 5;
inline constexpr uint32_t kSlotUrlInGroup = 8;
// Fill values a slot may hold instead of a key. IndexImage treats them as free and never as live.
inline constexpr uint32_t kFillDeadBeef = 0xDEADBEEF;
inline constexpr uint32_t kFillBadFood = 0x0BADF00D;

// URL record (and LEAK, which keeps its layout), format 5.2.
inline constexpr uint32_t kUrlModifiedOffset = 0x08;
inline constexpr uint32_t kUrlAccessedOffset = 0x10;
inline constexpr uint32_t kUrlExpiresOffset = 0x18;
inline constexpr uint32_t kUrlFileSizeOffset = 0x20;
inline constexpr uint32_t kUrlUnknown30Offset = 0x30;
inline constexpr uint32_t kUrlLocationOffset = 0x34;
inline constexpr uint32_t kUrlDirectoryIndexOffset = 0x38;
inline constexpr uint32_t kUrlFileNameOffset = 0x3C;
inline constexpr uint32_t kUrlFlagsOffset = 0x40;
inline constexpr uint32_t kUrlDataOffset = 0x44;
inline constexpr uint32_t kUrlDataSizeOffset = 0x48;
inline constexpr uint32_t kUrlLastCheckedOffset = 0x50;
inline constexpr uint32_t kUrlHitsOffset = 0x54;
inline constexpr uint32_t kUrlLastWrittenOffset = 0x5C;
inline constexpr uint32_t kUrlFixedSize = 0x68;
inline constexpr uint8_t kNoDirectory = 0xFE;
inline constexpr uint32_t kNormalEntryFlags = 0x41;

// REDR record.
inline constexpr uint32_t kRedirectSlotOffset = 0x08;
inline constexpr uint32_t kRedirectKeyOffset = 0x0C;
inline constexpr uint32_t kRedirectLocationOffset = 0x10;

// FILETIME of the Unix epoch, and its ticks per second.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// Reads four bytes little-endian: the bytes 78 56 34 12 give 0x12345678. The caller must make sure
// four bytes are there.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The low 32 bits come first, at p; the high 32 bits follow at p + 4.
inline uint64_t Load64(const uint8_t* p) { return Load32(p) | uint64_t(Load32(p + 4)) << 32; }
// Writes least significant byte first, the mirror of Load32. There is no bounds check.
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void Store64(uint8_t* p, uint64_t v) {
  Store32(p, uint32_t(v));
  Store32(p + 4, uint32_t(v >> 32));
}

}  // namespace lanzhou::index_format

#endif  // PLATFORM_URLCACHE_INDEX_FORMAT_H_
