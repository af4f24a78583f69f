/*
 * Adds or finds a key in the size_t table: TryAdd keeps at most half the slots taken, probes
 * linearly from hash & mask, and appends a new entry at the first empty slot it meets.
 */
#include "report/string_table.h"

#include <functional>

namespace lanzhou::report {

std::pair<StringTable::Entry&, bool> StringTable::TryAdd(std::string key, std::size_t value) {
  // At most half the slots are taken, so that a probe ends soon at an empty one.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = std::hash<std::string>()(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.entry == 0) {
      entries_.push_back({std::move(key), value});
      slot = {hash, entries_.size()};
      return {entries_.back(), true};
    }
    if (slot.hash == hash && entries_[slot.entry - 1].key == key)
      return {entries_[slot.entry - 1], false};
  }
}

void StringTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  // Sizes stay powers of two, so hash & mask picks a slot: hash 200 in 64 slots starts at slot 8.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    // Slots are placed again by their stored hash, so keys are not rehashed and entries keep their
    // indices.
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace lanzhou::report
