// The bytes of an index file held in memory while records are added: block allocation,
// hash-table slots, the directory table and the header counters. It knows nothing of the
// file system; UrlCacheWriter writes the changed ranges out. Not thread-safe.
#ifndef PLATFORM_URLCACHE_INDEX_IMAGE_H_
#define PLATFORM_URLCACHE_INDEX_IMAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lanzhou {

// A live record found by its location.
struct FoundRecord {
  uint32_t offset = 0;     // absolute offset of the record
  uint32_t slot = 0;       // absolute offset of its hash slot
  uint32_t slot_type = 0;  // type bits of the slot
};

class IndexImage {
 public:
  // A new, empty index: one hash table, the smallest size, the given sub-folder names
  // (8 characters each, at most 32).
  explicit IndexImage(const std::vector<std::string>& directories);

  // Takes over the bytes of an existing file. False, with a reason, when they do not hold
  // a format 5.2 index whose header, size and hash chain are sound enough to add to.
  static bool Load(std::vector<uint8_t> bytes, IndexImage* image, std::string* reason);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint32_t file_size() const { return static_cast<uint32_t>(bytes_.size()); }

  // Sub-folders of the directory table.
  std::vector<std::string> Directories() const;
  void AddDirectory(std::string_view name);  // ignored beyond 32
  uint32_t DirectoryFileCount(uint32_t index) const;
  void AdjustDirectoryFileCount(uint32_t index, int delta);
  void AdjustUsage(int64_t delta);

  // Stores a record (its length a multiple of 128, its block count already set) and a hash
  // slot of the given type for `location`. False when the format's size limit leaves no
  // room for it; the image then holds at most an extra, empty hash table.
  bool AddRecord(std::span<const uint8_t> record, std::string_view location, uint32_t slot_type,
                 FoundRecord* added);

  // The live URL or REDR record whose location equals `location`, found through the hash
  // tables. False when there is none.
  bool Find(std::string_view location, FoundRecord* found) const;

  // Frees a record's blocks (zeroing them) and marks its slot deleted.
  void Remove(const FoundRecord& record);

  // Byte ranges changed since the last call, the header last. The file must already have
  // the image's size when they are written.
  struct Range {
    uint32_t offset;
    uint32_t length;
  };
  std::vector<Range> TakeChanges();

 private:
  IndexImage() = default;
  uint32_t U32(uint32_t off) const;
  void Put32(uint32_t off, uint32_t v);
  uint32_t capacity() const;
  bool Allocated(uint32_t block) const;
  void Mark(uint32_t first, uint32_t count, bool allocated);
  bool FindRun(uint32_t count, uint32_t* first);
  bool Allocate(uint32_t count, uint32_t* first);
  bool Grow(uint32_t blocks);
  std::vector<uint32_t> HashTables() const;
  bool FreeSlot(uint32_t hash, uint32_t* slot) const;
  bool AddHashTable(uint32_t* table);
  std::string_view LocationAt(uint32_t offset, uint32_t slot_type) const;
  void Touch(uint32_t offset, uint32_t length);

  std::vector<uint8_t> bytes_;
  uint32_t first_block_ = 0;  // records must lie after the first hash table
  uint32_t next_block_ = 0;   // where the search for free blocks starts
  uint32_t allocated_ = 0;
  std::vector<Range> changes_;
  uint32_t bitmap_low_ = UINT32_MAX;  // changed bitmap bytes, [low, high)
  uint32_t bitmap_high_ = 0;
};

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_INDEX_IMAGE_H_
