// A table from strings to values for the check's many distinct requests: open addressing
// with linear probing over a power-of-two array of slots that hold each key's hash, the keys
// and their values kept in one vector in the order added. A lookup costs one slot read and,
// when the hash matches, one key comparison, where a node-based map costs a chain of
// pointers; the value sits beside the key just compared, so updating it costs no more.
#ifndef REPORT_STRING_TABLE_H_
#define REPORT_STRING_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lanzhou::report {

template <typename Value>
class BasicStringTable {
 public:
  struct Entry {
    std::string key;
    Value value{};
  };

  // The entry for `key`, added with `value` when the table did not hold it (then `added`).
  // The reference holds until the next call.
  std::pair<Entry&, bool> TryAdd(std::string key, Value value) {
    const std::uint64_t hash = Hash(key);
    return TryAdd(std::move(key), hash, std::move(value));
  }
  // The same, with the key's Hash computed beforehand (on another thread, say).
  std::pair<Entry&, bool> TryAdd(std::string key, std::uint64_t hash, Value value) {
    // At most half the slots are taken, so that a probe ends soon at an empty one.
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.entry == 0) {
        entries_.push_back({std::move(key), std::move(value)});
        slot = {hash, entries_.size()};
        return {entries_.back(), true};
      }
      if (slot.hash == hash && entries_[slot.entry - 1].key == key)
        return {entries_[slot.entry - 1], false};
    }
  }

  static std::uint64_t Hash(const std::string& key) { return std::hash<std::string>()(key); }

  std::size_t size() const { return entries_.size(); }
  // Every entry, in the order added.
  const std::vector<Entry>& entries() const { return entries_; }
  // The entries, in the order added, taken out of the table, which is left empty.
  std::vector<Entry> Release() {
    std::vector<Entry> taken = std::move(entries_);
    entries_.clear();
    slots_.clear();
    return taken;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = 0;  // 1 + the entry's index; 0 for an empty slot
  };

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.entry == 0) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].entry != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

using StringTable = BasicStringTable<std::size_t>;

}  // namespace lanzhou::report

#endif  // REPORT_STRING_TABLE_H_
