/*
 * Checks how ParseByteRange turns a Range header and a file size into the whole file, an inclusive
 * part, or an unsatisfiable request. Only the first range counts, and open ends and oversize
 * suffixes are clamped to the file. Ranges starting at or past the end, -0, and any range of an
 * empty file are unsatisfiable. Reversed, malformed or overflowing ranges fall back to the whole
 * file.
 */
#include "platform/webserver/byte_range.h"

#include <gtest/gtest.h>

namespace lanzhou::webserver {
namespace {

TEST(ParseByteRangeTest, TheFirstRangeWithinTheFileOrWhyNot) {
  constexpr auto kWhole = ByteRange::kWhole;
  constexpr auto kPart = ByteRange::kPart;
  constexpr auto kBeyond = ByteRange::kUnsatisfiable;
  const struct {
    const char* header;
    off_t size;
    ByteRange::Kind kind;
    off_t first, last;
  } cases[] = {
      {"bytes=10-19", 100, kPart, 10, 19},
      {"bytes=0-0", 100, kPart, 0, 0},
      {"bytes=90-", 100, kPart, 90, 99},
      {"bytes=90-1000", 100, kPart, 90, 99},
      {"bytes=-5", 100, kPart, 95, 99},
      {"bytes=-500", 100, kPart, 0, 99},
      {"bytes= 10 - 19 , 30-40", 100, kPart, 10, 19},
      {"bytes=100-", 100, kBeyond, 0, 0},
      {"bytes=400-500", 100, kBeyond, 0, 0},
      {"bytes=-0", 100, kBeyond, 0, 0},
      {"bytes=0-", 0, kBeyond, 0, 0},
      {"bytes=-5", 0, kBeyond, 0, 0},
      {"bytes=19-10", 100, kWhole, 0, 0},
      {"bytes=a-b", 100, kWhole, 0, 0},
      {"bytes=-", 100, kWhole, 0, 0},
      {"bytes=10", 100, kWhole, 0, 0},
      {"items=1-2", 100, kWhole, 0, 0},
      {"bytes=99999999999999999999-", 100, kWhole, 0, 0},
      {"bytes=-99999999999999999999", 100, kWhole, 0, 0},
  };
  for (const auto& c : cases) {
    ByteRange range = ParseByteRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header << " of " << c.size;
    // Bounds mean something only for a part, so other kinds leave them unchecked.
    if (c.kind == kPart) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace lanzhou::webserver
