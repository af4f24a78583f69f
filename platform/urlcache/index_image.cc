/*
 * Holds a whole index file as one byte vector and edits it in place. The constructor builds a new
 * 32 KiB file with a single hash table; Load takes over existing bytes after checking the header,
 * the size and the hash chain. AddRecord finds a free hash slot in the URL's bucket (adding a hash
 * table when every table's bucket is full), takes a run of blocks from the bitmap (growing the
 * file in 128-block steps), copies the record there and writes the slot. Find walks the same
 * buckets, and Remove frees what Find returned. Writes to the block area are logged by Touch and
 * bitmap edits widen a byte range; TakeChanges hands both out with the header and resets them.
 */
#include "platform/urlcache/index_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/urlcache/index_format.h"
#include "platform/urlcache/url_hash.h"

namespace lanzhou {
namespace {

namespace f = index_format;

constexpr uint32_t kInitialBlocks = f::kGrowBlocks;  // a new file is 32 KiB
// 50 MiB, written into the quota field of a new file only.
constexpr uint64_t kQuota = 50ULL << 20;
constexpr uint32_t kHashTableBytes = f::kHashTableBlocks * f::kBlockSize;
// Keeps the hash bits of a slot key and drops its type bits.
constexpr uint32_t kSlotMask = ~f::kSlotTypeMask;

// Block 0 lies at 0x4000; block 32 lies at 0x4000 + 4,096 = 0x5000.
uint32_t BlockOffset(uint32_t block) { return f::kBlockAreaOffset + block * f::kBlockSize; }

// Empty slots, deleted slots and fill values can all take a new key.
bool SlotIsFree(uint32_t key) {
  const uint32_t type = key & f::kSlotTypeMask;
  return type == f::kSlotEmpty || type == f::kSlotDeleted || key == f::kFillDeadBeef ||
         key == f::kFillBadFood;
}

// URL, URL-in-group and REDR slots point at records. A fill value never counts as live, whatever
// its low bits are.
bool SlotIsLive(uint32_t key) {
  const uint32_t type = key & f::kSlotTypeMask;
  return key != f::kFillDeadBeef && key != f::kFillBadFood &&
         (type == f::kSlotUrl || type == f::kSlotUrlInGroup || type == f::kSlotRedirect);
}

// The bucket is the low 6 bits of the hash. For example, hash 0x...45 gives bucket 5, and its slot
// i = 2 lies at table + 0x10 + 8 * 37.
uint32_t BucketSlot(uint32_t table, uint32_t hash, uint32_t i) {
  const uint32_t bucket = hash & (f::kHashBuckets - 1);
  return table + f::kHashSlotsOffset + 8 * (bucket * f::kHashSlotsPerBucket + i);
}

}  // namespace

// 0x4000 header bytes plus 128 blocks of 128 bytes, all zero: 32,768 bytes.
IndexImage::IndexImage(const std::vector<std::string>& directories)
    : bytes_(f::kBlockAreaOffset + kInitialBlocks * f::kBlockSize, 0) {
  std::memcpy(bytes_.data(), f::kSignature52.data(), f::kSignature52.size());
  // Header writes below 0x4000 are not logged; TakeChanges always returns the whole header
  // instead.
  Put32(f::kFileSizeOffset, file_size());
  Put32(f::kHashOffsetOffset, f::kBlockAreaOffset);
  Put32(f::kCapacityOffset, kInitialBlocks);
  f::Store64(&bytes_[f::kQuotaOffset], kQuota);
  // Runs after the header fields are set. AddDirectory reads the count at 0x48, which is still
  // zero for the first name.
  for (const std::string& name : directories) AddDirectory(name);
  // The first hash table fills blocks 0 to 31; records follow it.
  Mark(0, f::kHashTableBlocks, true);
  // first_block_ stays 0 in a new image. Blocks 0 to 31 are marked allocated, so no run can
  // overlap the table.
  next_block_ = f::kHashTableBlocks;
  const uint32_t table = f::kBlockAreaOffset;
  std::memcpy(&bytes_[table], f::kHashSignature.data(), 4);
  Put32(table + f::kRecordBlocksOffset, f::kHashTableBlocks);
  // Every key and every offset word starts as the empty type.
  for (uint32_t i = 0; i < f::kHashSlots; ++i) {
    Put32(table + f::kHashSlotsOffset + 8 * i, f::kSlotEmpty);
    Put32(table + f::kHashSlotsOffset + 8 * i + 4, f::kSlotEmpty);
  }
}

// Checks run in order and stop at the first failure. *image is assigned only on success, and
// *reason is set only on failure.
bool IndexImage::Load(std::vector<uint8_t> bytes, IndexImage* image, std::string* reason) {
  auto fail = [reason](const char* why) {
    *reason = why;
    return false;
  };
  // The data must hold at least the header and one 4,096-byte hash table. The signature is
  // compared together with its NUL.
  if (bytes.size() < f::kBlockAreaOffset + kHashTableBytes ||
      std::memcmp(bytes.data(), f::kSignature52.data(), f::kSignature52.size() + 1) != 0) {
    return fail("not a format 5.2 cache index");
  }
  IndexImage img;
  img.bytes_ = std::move(bytes);
  const uint32_t size = img.U32(f::kFileSizeOffset);
  // The stated size must fit in the data, be a multiple of 0x4000, stay within the format limit
  // and leave room for one table. For example, 0x8000 passes and 0x6000 fails.
  if (size > img.bytes_.size() || size % f::kBlockAreaOffset != 0 || size > f::kMaxFileSize ||
      size < f::kBlockAreaOffset + kHashTableBytes) {
    return fail("the file size in the header does not fit the file");
  }
  img.bytes_.resize(size);  // bytes past the stated size are not part of the index
  // For a stated size of 0x8000, the capacity must be (0x8000 - 0x4000) / 128 = 128.
  if (img.capacity() != (size - f::kBlockAreaOffset) / f::kBlockSize) {
    return fail("the block capacity does not match the file size");
  }
  if (img.U32(f::kDirectoryCountOffset) > f::kMaxDirectories) {
    return fail("the directory table is damaged");
  }
  const std::vector<uint32_t> tables = img.HashTables();
  // An empty list means the chain is broken or loops; see HashTables.
  if (tables.empty()) return fail("the hash tables are damaged");
  // allocated_ is recounted from the bitmap; the header's count is not trusted.
  for (uint32_t block = 0; block < img.capacity(); ++block) img.allocated_ += img.Allocated(block);
  // New records go only after the first hash table. A table at 0x4000 gives block 0.
  img.first_block_ = (tables.front() - f::kBlockAreaOffset) / f::kBlockSize;
  img.next_block_ = img.first_block_;
  *image = std::move(img);
  return true;
}

// Offsets past the end read as 0. A damaged pointer therefore yields 0, and 0 ends the hash chain.
uint32_t IndexImage::U32(uint32_t off) const {
  return off + 4 <= bytes_.size() ? f::Load32(&bytes_[off]) : 0;
}

// No bounds check: callers must keep off + 4 within bytes_.
void IndexImage::Put32(uint32_t off, uint32_t v) {
  f::Store32(&bytes_[off], v);
  Touch(off, 4);
}

uint32_t IndexImage::capacity() const { return U32(f::kCapacityOffset); }

void IndexImage::Touch(uint32_t offset, uint32_t length) {
  // The header and the bitmap are written whole at every commit.
  if (offset >= f::kBlockAreaOffset) changes_.push_back({offset, length});
}

// No bounds check: callers keep block below the capacity.
bool IndexImage::Allocated(uint32_t block) const {
  return (bytes_[f::kBitmapOffset + block / 8] >> (block % 8)) & 1;
}

// allocated_ changes only for bits that actually flip, so marking a run twice counts it once.
void IndexImage::Mark(uint32_t first, uint32_t count, bool allocated) {
  for (uint32_t b = first; b < first + count; ++b) {
    uint8_t& byte = bytes_[f::kBitmapOffset + b / 8];
    const auto bit = static_cast<uint8_t>(1u << (b % 8));
    if (bool(byte & bit) != allocated) allocated ? ++allocated_ : --allocated_;
    byte = allocated ? (byte | bit) : (byte & ~bit);
  }
  bitmap_low_ = std::min(bitmap_low_, f::kBitmapOffset + first / 8);
  // For first = 10 and count = 20, the dirty range becomes bitmap bytes [0x251, 0x254), covering
  // blocks 10 to 29.
  bitmap_high_ = std::max(bitmap_high_, f::kBitmapOffset + (first + count + 7) / 8);
}

// First fit. The search starts at next_block_ to the end, then rescans from first_block_. For
// count 3 with blocks 40 to 42 free, it returns 40.
bool IndexImage::FindRun(uint32_t count, uint32_t* first) {
  const uint32_t cap = capacity();
  auto scan = [&](uint32_t from, uint32_t to) {
    uint32_t run = 0;
    for (uint32_t b = from; b < to; ++b) {
      run = Allocated(b) ? 0 : run + 1;
      if (run == count) {
        *first = b + 1 - count;
        return true;
      }
    }
    return false;
  };
  return scan(std::max(next_block_, first_block_), cap) || scan(first_block_, cap);
}

bool IndexImage::Grow(uint32_t blocks) {
  // Capacity is read from the header, so the size field is updated first and the capacity line
  // adds blocks to the old value.
  if (capacity() + blocks > f::kMaxBlocks) return false;
  bytes_.resize(bytes_.size() + size_t(blocks) * f::kBlockSize, 0);
  Put32(f::kFileSizeOffset, file_size());
  Put32(f::kCapacityOffset, capacity() + blocks);
  return true;
}

bool IndexImage::Allocate(uint32_t count, uint32_t* first) {
  if (count == 0 || count > f::kMaxBlocks) return false;
  if (!FindRun(count, first)) {
    // Grow just enough for a run at the end, or not at all: a record that cannot fit must
    // not leave the file grown to the limit.
    uint32_t tail = 0;
    while (tail < capacity() - first_block_ && !Allocated(capacity() - 1 - tail)) ++tail;
    // FindRun failed, so the free tail is shorter than count and missing is at least 1. Example:
    // capacity 128, 5 free at the end, count 10: grow 128 blocks, and first = 256 - 133 = 123.
    const uint32_t missing = count - tail;
    const uint32_t steps = (missing + f::kGrowBlocks - 1) / f::kGrowBlocks;
    if (!Grow(steps * f::kGrowBlocks)) return false;
    *first = capacity() - (tail + steps * f::kGrowBlocks);
  }
  Mark(*first, count, true);
  // The next search starts right after this run.
  next_block_ = *first + count;
  return true;
}

// Follows the chain from the header field. Each table must be block-aligned, lie inside the file
// and carry the HASH signature; otherwise the result is empty.
std::vector<uint32_t> IndexImage::HashTables() const {
  std::vector<uint32_t> tables;
  uint32_t table = U32(f::kHashOffsetOffset);
  // A chain can hold at most one table per 32 blocks; more means a loop.
  const uint32_t limit = capacity() / f::kHashTableBlocks + 1;
  while (table != 0 && tables.size() < limit) {
    if (table < f::kBlockAreaOffset || (table - f::kBlockAreaOffset) % f::kBlockSize != 0 ||
        uint64_t(table) + kHashTableBytes > bytes_.size() ||
        std::memcmp(&bytes_[table], f::kHashSignature.data(), 4) != 0) {
      return {};
    }
    tables.push_back(table);
    table = U32(table + f::kHashNextOffset);
  }
  // The chain was still going after the limit, which means a loop, so the result is empty.
  if (table != 0) return {};
  return tables;
}

// Tries the same bucket in each table in chain order and takes the first free slot.
bool IndexImage::FreeSlot(uint32_t hash, uint32_t* slot) const {
  for (uint32_t table : HashTables()) {
    for (uint32_t i = 0; i < f::kHashSlotsPerBucket; ++i) {
      const uint32_t s = BucketSlot(table, hash, i);
      if (SlotIsFree(U32(s))) {
        *slot = s;
        return true;
      }
    }
  }
  return false;
}

bool IndexImage::AddHashTable(uint32_t* table) {
  const std::vector<uint32_t> tables = HashTables();
  if (tables.empty()) return false;
  uint32_t first = 0;
  if (!Allocate(f::kHashTableBlocks, &first)) return false;
  const uint32_t t = BlockOffset(first);
  // The table is built with unlogged stores, then logged once as a whole.
  std::memset(&bytes_[t], 0, kHashTableBytes);
  std::memcpy(&bytes_[t], f::kHashSignature.data(), 4);
  Put32(t + f::kRecordBlocksOffset, f::kHashTableBlocks);
  // The new table's sequence is one more than the last table's.
  Put32(t + f::kHashSequenceOffset, U32(tables.back() + f::kHashSequenceOffset) + 1);
  for (uint32_t i = 0; i < f::kHashSlots; ++i) {
    f::Store32(&bytes_[t + f::kHashSlotsOffset + 8 * i], f::kSlotEmpty);
    f::Store32(&bytes_[t + f::kHashSlotsOffset + 8 * i + 4], f::kSlotEmpty);
  }
  Touch(t, kHashTableBytes);
  // The previous last table is linked to the new one only after the new table is complete.
  Put32(tables.back() + f::kHashNextOffset, t);
  *table = t;
  return true;
}

// The slot is settled before any blocks are allocated. A slot from a new table is always slot 0 of
// the bucket.
bool IndexImage::AddRecord(std::span<const uint8_t> record, std::string_view location,
                           uint32_t slot_type, FoundRecord* added) {
  const uint32_t hash = UrlHash(location);
  uint32_t slot = 0;
  if (!FreeSlot(hash, &slot)) {
    uint32_t table = 0;
    if (!AddHashTable(&table)) return false;
    slot = BucketSlot(table, hash, 0);
  }
  const auto blocks = static_cast<uint32_t>(record.size() / f::kBlockSize);
  // An empty record gives 0 blocks, and Allocate rejects that.
  if (record.size() % f::kBlockSize != 0 || record.size() > f::kMaxFileSize) return false;
  uint32_t first = 0;
  if (!Allocate(blocks, &first)) return false;
  const uint32_t offset = BlockOffset(first);
  std::memcpy(&bytes_[offset], record.data(), record.size());
  Touch(offset, static_cast<uint32_t>(record.size()));
  // The key stores the hash's upper bits with the slot's type.
  Put32(slot, (hash & kSlotMask) | slot_type);
  Put32(slot + 4, offset);
  *added = {offset, slot, slot_type};
  return true;
}

// Returns empty unless the offset is block-aligned, inside the file, allocated, and carries the
// signature that matches the slot type. The NUL search is bounded by the record's stated blocks,
// capped at the file end.
std::string_view IndexImage::LocationAt(uint32_t offset, uint32_t slot_type) const {
  if (offset < f::kBlockAreaOffset || (offset - f::kBlockAreaOffset) % f::kBlockSize != 0 ||
      uint64_t(offset) + f::kBlockSize > bytes_.size() ||
      !Allocated((offset - f::kBlockAreaOffset) / f::kBlockSize)) {
    return {};
  }
  const bool redirect = slot_type == f::kSlotRedirect;
  const std::string_view signature = redirect ? f::kRedirectSignature : f::kUrlSignature;
  if (std::memcmp(&bytes_[offset], signature.data(), 4) != 0) return {};
  const uint64_t end =
      std::min<uint64_t>(offset + uint64_t(U32(offset + 4)) * f::kBlockSize, bytes_.size());
  const uint64_t at =
      offset + (redirect ? f::kRedirectLocationOffset : U32(offset + f::kUrlLocationOffset));
  if (at >= end) return {};
  const auto* p = reinterpret_cast<const char*>(&bytes_[at]);
  const auto* nul = static_cast<const char*>(std::memchr(p, 0, end - at));
  // With no NUL before the end, the result is empty rather than a cut string.
  return nul ? std::string_view(p, nul - p) : std::string_view();
}

// The cheap hash-bits test comes before the string compare. An empty location never matches.
bool IndexImage::Find(std::string_view location, FoundRecord* found) const {
  const uint32_t hash = UrlHash(location);
  for (uint32_t table : HashTables()) {
    for (uint32_t i = 0; i < f::kHashSlotsPerBucket; ++i) {
      const uint32_t s = BucketSlot(table, hash, i);
      const uint32_t key = U32(s);
      if (!SlotIsLive(key) || (key & kSlotMask) != (hash & kSlotMask)) continue;
      const uint32_t type = key & f::kSlotTypeMask;
      const uint32_t offset = U32(s + 4);
      if (LocationAt(offset, type) == location && !location.empty()) {
        *found = {offset, s, type};
        return true;
      }
    }
  }
  return false;
}

void IndexImage::Remove(const FoundRecord& record) {
  // The record is not checked here; callers pass what Find returned.
  const uint32_t first = (record.offset - f::kBlockAreaOffset) / f::kBlockSize;
  const uint32_t room = capacity() - first;
  // The stated block count is clamped to 1 through the blocks left in the file, so a damaged count
  // cannot run past the end.
  const uint32_t blocks = std::clamp<uint32_t>(U32(record.offset + 4), 1, room);
  Mark(first, blocks, false);
  std::memset(&bytes_[record.offset], 0, blocks * f::kBlockSize);
  Touch(record.offset, blocks * f::kBlockSize);
  // The slot keeps its hash bits and changes its type to deleted.
  Put32(record.slot, (U32(record.slot) & kSlotMask) | f::kSlotDeleted);
}

std::vector<std::string> IndexImage::Directories() const {
  std::vector<std::string> names;
  const uint32_t count = std::min(U32(f::kDirectoryCountOffset), f::kMaxDirectories);
  for (uint32_t i = 0; i < count; ++i) {
    const auto* p = &bytes_[f::kDirectoryTableOffset + i * f::kDirectoryEntrySize + 4];
    // Each name is exactly 8 bytes, including any NUL padding.
    names.emplace_back(reinterpret_cast<const char*>(p), f::kDirectoryNameSize);
  }
  return names;
}

void IndexImage::AddDirectory(std::string_view name) {
  const uint32_t count = U32(f::kDirectoryCountOffset);
  if (count >= f::kMaxDirectories) return;
  uint8_t* entry = &bytes_[f::kDirectoryTableOffset + count * f::kDirectoryEntrySize];
  std::memset(entry, 0, f::kDirectoryEntrySize);
  // Longer names are cut to 8 bytes; shorter ones stay padded with the zeros from the memset.
  std::memcpy(entry + 4, name.data(), std::min<size_t>(name.size(), f::kDirectoryNameSize));
  Put32(f::kDirectoryCountOffset, count + 1);
}

// No range check. The value is the entry's first 4 bytes, its file count.
uint32_t IndexImage::DirectoryFileCount(uint32_t index) const {
  return U32(f::kDirectoryTableOffset + index * f::kDirectoryEntrySize);
}

void IndexImage::AdjustDirectoryFileCount(uint32_t index, int delta) {
  if (index >= std::min(U32(f::kDirectoryCountOffset), f::kMaxDirectories)) return;
  const uint32_t at = f::kDirectoryTableOffset + index * f::kDirectoryEntrySize;
  // The count is clamped at zero instead of wrapping below it.
  const int64_t count = std::max<int64_t>(0, int64_t(U32(at)) + delta);
  Put32(at, static_cast<uint32_t>(count));
}

void IndexImage::AdjustUsage(int64_t delta) {
  const uint64_t usage = f::Load64(&bytes_[f::kUsageOffset]);
  // Usage never goes below zero. The header is not logged, as it is returned whole.
  const int64_t next = std::max<int64_t>(0, int64_t(usage) + delta);
  f::Store64(&bytes_[f::kUsageOffset], uint64_t(next));
}

std::vector<IndexImage::Range> IndexImage::TakeChanges() {
  // The header count is set from allocated_ so the header range below carries it.
  Put32(f::kAllocatedOffset, allocated_);
  std::vector<Range> changes = std::move(changes_);
  changes_.clear();
  // The bitmap range is sent only when a Mark happened, and is then reset to empty.
  if (bitmap_low_ < bitmap_high_) {
    changes.push_back({bitmap_low_, bitmap_high_ - bitmap_low_});
    bitmap_low_ = UINT32_MAX;
    bitmap_high_ = 0;
  }
  // The header is always last: bytes 0 up to the bitmap.
  changes.push_back({0, f::kBitmapOffset});
  return changes;
}

}  // namespace lanzhou
