/*
 * Checks the GBK system texts: each one listed in LANZHOU_SYSTEM_TEXTS must round-trip to its
 * UTF-8 form, some are pinned to exact bytes, and the GBK decoder replaces what it cannot convert.
 */
#include "runtime/system_texts.h"

#include <gtest/gtest.h>

#include "runtime/gbk.h"

namespace lanzhou {
namespace {

TEST(SystemTextsTest, EveryTextConvertsLosslessly) {
// The list macro expands this once per text, so a newly listed text is checked here with no change
// to the test; #name labels a failure.
#define CHECK_TEXT(name, utf8)                    \
  EXPECT_TRUE(ConvertsLosslessly(utf8)) << #name; \
  EXPECT_EQ(Utf8FromGbk(texts::name), std::string(utf8)) << #name;
  LANZHOU_SYSTEM_TEXTS(CHECK_TEXT)
#undef CHECK_TEXT
}

TEST(SystemTextsTest, KnownGbkBytes) {
  EXPECT_EQ(texts::kErrorCaption, "\xB4\xED\xCE\xF3");            // 错误
  EXPECT_EQ(texts::kMessageCaption, "\xD0\xC5\xCF\xA2\xA3\xBA");  // 信息：, full-width colon
  EXPECT_EQ(texts::kDownloading, "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8:");  // 正在下载:
  EXPECT_EQ(texts::kCacheRootTail, "\\Temporary Internet Files\\Content.IE5\\");
  EXPECT_EQ(texts::kLineEnd, "\r\n");
  EXPECT_EQ(texts::kListingHeader.find('\t'), 4u);
}

TEST(GbkTest, UnconvertibleBytesAreReplacedNotDropped) {
  EXPECT_EQ(Utf8FromGbk("a\xFF"
                        "b"),
            "a?b");
  EXPECT_FALSE(ConvertsLosslessly("\xF0\x9F\x98\x80"));  // outside GBK
}

}  // namespace
}  // namespace lanzhou
