/*
 * Table-driven checks of two address-text helpers: RemoveDotSegments on whole paths, and
 * PercentEncoded under different PercentEncoding choices.
 */
#include "runtime/uri_text.h"

#include <gtest/gtest.h>

namespace lanzhou {
namespace {

TEST(UriTextTest, RemovesDotSegments) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      // RFC 3986 section 5.2.4's own examples.
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/./a", "/a"},
      {"/a/.", "/a/"},
      {"/a/b/..", "/a/"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a//b/../c", "/a//c"},
      {"/a/..b/.c", "/a/..b/.c"},
      {"", ""},
  };
  // Only whole "." and ".." segments are dropped, so "..b" and ".c" survive, and ".." at the root
  // stops there, as "/../../a" gives "/a".
  for (const Case& c : cases) EXPECT_EQ(RemoveDotSegments(c.path), c.want) << c.path;
}

TEST(UriTextTest, PercentEncodesWhatAnAddressMayNotHold) {
  struct Case {
    const char* text;
    PercentEncoding encoding;
    const char* want;
  } cases[] = {
      {"/a b\t", {}, "/a%20b%09"},
      {"/\x7f\xc3\xa9", {}, "/%7F%C3%A9"},
      {"/\x7f\xc3\xa9", {.keep_high_bytes = true}, "/%7F\xc3\xa9"},
      {"/\"<x>`", {.also = "\"<>"}, "/%22%3Cx%3E`"},
      {"/plain?q=1", {}, "/plain?q=1"},
  };
  // By default DEL and each UTF-8 byte become upper-case %XX; keep_high_bytes spares bytes above
  // 0x7F, and `also` adds characters while the backquote stays.
  for (const Case& c : cases) EXPECT_EQ(PercentEncoded(c.text, c.encoding), c.want) << c.text;
}

}  // namespace
}  // namespace lanzhou
