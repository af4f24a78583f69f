/*
 * Tests StringTable, whose TryAdd returns a reference to the entry for a key and whether it was
 * just added. A key already present keeps its first value, and its entry can be changed through
 * the returned reference.
 */
#include "report/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lanzhou::report {
namespace {

TEST(StringTableTest, KeepsTheFirstValueOfEachKeyThroughGrowth) {
  StringTable table;
  // Enough keys to grow the slots many times, each added twice: the second time finds the
  // entry with its first value.
  constexpr int kKeys = 5000;
  for (int i = 0; i < kKeys; ++i) {
    auto [entry, added] = table.TryAdd("/d" + std::to_string(i % 50) + "/p" + std::to_string(i), i);
    EXPECT_TRUE(added) << i;
    EXPECT_EQ(entry.value, static_cast<size_t>(i));
  }
  // The second pass runs in reverse with the value 7. Each key must still give its first value, so
  // adding a key again never overwrites.
  for (int i = kKeys - 1; i >= 0; --i) {
    auto [entry, added] = table.TryAdd("/d" + std::to_string(i % 50) + "/p" + std::to_string(i), 7);
    EXPECT_FALSE(added) << i;
    EXPECT_EQ(entry.value, static_cast<size_t>(i));
    EXPECT_EQ(entry.key, "/d" + std::to_string(i % 50) + "/p" + std::to_string(i));
  }
  EXPECT_EQ(table.size(), static_cast<size_t>(kKeys));
}

TEST(StringTableTest, TellsApartKeysThatDifferOnlyInBytesAHashMightDrop) {
  StringTable table;
  // The empty key and the keys of one and two NUL bytes must all stay apart, so keys are compared
  // by their full length. The rest differ only in case or in a trailing character.
  const std::string keys[] = {
      "", std::string(1, '\0'), std::string(2, '\0'), "a", "A", "a?", "a?x", "/a/b", "/a/b/"};
  for (const std::string& key : keys) EXPECT_TRUE(table.TryAdd(key, key.size()).second) << key;
  for (const std::string& key : keys) {
    auto [entry, added] = table.TryAdd(key, 99);
    EXPECT_FALSE(added) << key;
    EXPECT_EQ(entry.key, key);
  }
  EXPECT_EQ(table.size(), std::size(keys));
}

TEST(StringTableTest, AnEntryChangedThroughItsReferenceKeepsTheChange) {
  StringTable table;
  // TryAdd returns a reference into the table, so this assignment lasts.
  table.TryAdd("x", 1).first.value = 42;
  EXPECT_EQ(table.TryAdd("x", 0).first.value, 42u);
}

}  // namespace
}  // namespace lanzhou::report
