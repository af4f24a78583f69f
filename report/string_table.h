// A table from strings to numbers for the check's many distinct requests: open addressing
// with linear probing over a power-of-two array of slots that hold each key's hash, the keys
// themselves kept in one vector in the order added. A lookup costs one slot read and, when
// the hash matches, one key comparison, where a node-based map costs a chain of pointers.
#ifndef REPORT_STRING_TABLE_H_
#define REPORT_STRING_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lanzhou::report {

class StringTable {
 public:
  struct Entry {
    std::string key;
    std::size_t value = 0;
  };

  // The entry for `key`, added with `value` when the table did not hold it (then `added`).
  // The reference holds until the next call.
  std::pair<Entry&, bool> TryAdd(std::string key, std::size_t value);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = 0;  // 1 + the entry's index; 0 for an empty slot
  };
  void Grow();

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

}  // namespace lanzhou::report

#endif  // REPORT_STRING_TABLE_H_
