#include "runtime/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "runtime/text_list.h"

namespace lanzhou {
namespace {

// "\xB7\x5C" is one GBK character whose second byte is a backslash.
const Text kTrickyName =
    "a\xB7\x5C"
    "b";

TEST(TextTest, CountsPlainBytes) {
  struct Case {
    const char* what;
    Text got, want;
  } cases[] = {
      {"left within", TextLeft("abcdef", 3), "abc"},
      {"left beyond", TextLeft("abc", 10), "abc"},
      {"left zero", TextLeft("abc", 0), ""},
      {"left of a -1 result", TextLeft("abc", -1), ""},
      {"left cuts a character", TextLeft(kTrickyName, 2), "a\xB7"},
      {"right within", TextRight("abcdef", 2), "ef"},
      {"right beyond", TextRight("abc", 9), "abc"},
      {"right negative", TextRight("abc", -3), ""},
      {"right cuts a character", TextRight(kTrickyName, 2),
       "\x5C"
       "b"},
      {"mid", TextMid("abcdef", 2, 3), "bcd"},
      {"mid count beyond end", TextMid("abcdef", 5, 100), "ef"},
      {"mid start 0", TextMid("abcdef", 0, 2), ""},
      {"mid start negative", TextMid("abcdef", -1, 2), ""},
      {"mid start beyond", TextMid("abcdef", 7, 1), ""},
      {"mid count 0", TextMid("abcdef", 2, 0), ""},
      {"mid cuts a character", TextMid(kTrickyName, 3, 1), "\x5C"},
      {"char 9", CharFromCode(9), "\t"},
      {"char 0", CharFromCode(0), ""},
      {"last character", LastCharacter("ab\\"), "\\"},
      {"last of a two-byte character", LastCharacter(kTrickyName + "\xB7\x5C"), "\xB7\x5C"},
      {"last of a cut-off lead byte", LastCharacter("a\xB7"), "\xB7"},
      {"last of nothing", LastCharacter(""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(TextLength(kTrickyName), 4);
}

// The one GBK stepping rule: a lead byte (0x80 and above) takes the next byte with it,
// whatever that byte is; a lead byte at the very end is no whole character, and a walk that
// takes it alone steps over it by one.
TEST(TextTest, GbkCharacterLengthAndStep) {
  const struct {
    Text text;
    size_t at;
    size_t length;
    size_t step;
  } cases[] = {
      {"a", 0, 1, 1},
      {"\\", 0, 1, 1},
      {"\x7F", 0, 1, 1},
      {"\x80\x40", 0, 2, 2},
      {"\xB7\x5C", 0, 2, 2},
      {"\xB7\x5C", 1, 1, 1},
      {"a\xFE", 1, 0, 1},
      {"\xFE", 0, 0, 1},
      {"\x81\x81", 0, 2, 2},
      {"\x81\x81", 1, 0, 1},
      {Text("\x81\0x", 3), 0, 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkCharacterLength(c.text, c.at), c.length)
        << testing::PrintToString(c.text) << " at " << c.at;
    EXPECT_EQ(GbkStep(c.text, c.at), c.step) << testing::PrintToString(c.text) << " at " << c.at;
  }
}

TEST(TextTest, TextEqualsIgnoringCase) {
  const struct {
    Text a, b;
    bool want;
  } cases[] = {
      {"", "", true},
      {"PASCO.EXE", "pasco.exe", true},
      {"InetCpl.cpl,ClearMyTracksByProcess", "inetcpl.CPL,clearmytracksbyprocess", true},
      {"Content-Length", "content-length", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are no letters
      {"[", "{", false},
      {"\xC1", "\xE1", false},  // bytes above ASCII compare exactly
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextEqualsIgnoringCase(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(TextTest, FindText) {
  const Text address = "http://site/a/b.htm";
  struct Case {
    Text text, sought;
    int start;
    bool ignore_case;
    int want;
  } cases[] = {
      {address, "/", 8, false, 12},        // the slash that begins the path
      {address, "/", 100, false, -1},      // start beyond the length
      {address, "", 100, false, -1},       // even when sought is empty
      {address, "", 5, false, 1},          // empty sought in a non-empty region gives 1
      {"", "", 1, false, -1},              // empty text
      {"a.b.c", ".", 3, false, 4},         // from after the first dot
      {"a.b", ".", 3, false, -1},          // no second dot
      {"a.b", ".", -5, false, 2},          // a start below 1 counts as 1
      {"PAGE.TXT", ".txt", 1, true, 5},    // case folded
      {"PAGE.TXT", ".txt", 1, false, -1},  // exact
      {kTrickyName, "\\", 1, false, -1},   // never inside a character
      {kTrickyName, "b", 1, false, 4},     // the walk steps over the character
      {kTrickyName, "\\", 3, false, 3},    // a start at the second byte is a plain position
      {"ab\xC4", "\xC4", 1, false, 3},     // compared where the walk stands
      {"ab\xC4",
       "\xC4"
       "x",
       1, false, -1},  // too few bytes left
      {"\xC1\xC1"
       "a",
       "\xE1\xC1", 1, true, -1},  // bytes >= 0x80 compare exactly
      {"x\xC1"
       "Ay",
       "\xC1"
       "a",
       1, true, 2},  // folding covers second bytes too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignore_case), c.want)
        << "'" << c.text << "' '" << c.sought << "' from " << c.start;
  }
}

TEST(TextTest, FindTextReverse) {
  const Text path = "C:\\a\\bb\\ccc\\";  // separators at 3, 5, 8 and 12
  struct Case {
    Text text, sought;
    int limit;
    int want;
  } cases[] = {
      {path, "\\", kNoLimit, 12},
      {path, "\\", 12, 8},  // limit at the last separator finds the one before
      {path, "\\", 11, 8},  // length - 1 for a path ending in "\"
      {path, "\\", 9, 8},   // an occurrence ending just before the limit
      {path, "\\", 8, 5},
      {path, "\\", 1, -1},
      {path, "\\", 0, -1},
      {"abcabc", "bc", 6, 2},  // an occurrence reaching into the limit is not found
      {"abcabc", "", 2, 1},
      {"abcabc", "", 1, -1},
      {kTrickyName, "\\", kNoLimit, -1},
      {"x\\"
       "\xB7\x5C",
       "\\", kNoLimit, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindTextReverse(c.text, c.sought, c.limit), c.want)
        << "'" << c.text << "' '" << c.sought << "' limit " << c.limit;
  }
  EXPECT_EQ(FindTextReverse("A.TXT.txt", ".TXT", kNoLimit, true), 6);
}

TEST(TextTest, ReplaceText) {
  struct Case {
    Text text, find, replacement, want;
  } cases[] = {
      {"\\\\\\", "\\\\", "\\", "\\\\"},  // three backslashes, one pass, two remain
      {"a/b/c", "/", "\\", "a\\b\\c"},
      {"aaa", "aa", "b", "ba"},    // left to right, no overlap
      {"abc", "b", "bb", "abbc"},  // inserted text is not examined again
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"abc", "c", "", "ab"},
      {kTrickyName, "\\", "/", kTrickyName},  // the character is left whole
      {"a\\\xB7\x5C\\", "\\", "/", "a/\xB7\x5C/"},
      {"ab\xC4", "b", "x", "ax\xC4"},  // a cut-off lead byte at the end is kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement), c.want) << "'" << c.text << "'";
  }
  EXPECT_EQ(ReplaceText("a-b", "-"), "ab");
}

std::vector<Text> Pieces(const TextList& list) {
  std::vector<Text> out;
  for (int i = 1; i <= list.Count(); ++i) out.push_back(list.Member(i));
  return out;
}

TEST(TextTest, SplitText) {
  using V = std::vector<Text>;
  struct Case {
    Text text, delimiter;
    V want;
  } cases[] = {
      {"\\a\\b", "\\", V{"", "a", "b"}},  // a leading delimiter gives an empty first piece
      {"a\\b\\", "\\", V{"a", "b"}},      // a trailing one gives no empty last piece
      {"a\\\\b", "\\", V{"a", "", "b"}},  // two in a row give an empty piece
      {"", "\\", V{}},
      {"abc", "", V{"abc"}},
      {"abc", "\\", V{"abc"}},
      {"l1\r\nl2\r\n", "\r\n", V{"l1", "l2"}},
      {"l1\r\n\r\nl3", "\r\n", V{"l1", "", "l3"}},
      {"URL \ta\t\tb", "\t", V{"URL ", "a", "", "b"}},
      {kTrickyName + "\\c", "\\", V{kTrickyName, "c"}},  // not cut inside the character
  };
  for (const auto& c : cases) EXPECT_EQ(Pieces(SplitText(c.text, c.delimiter)), c.want) << c.text;
}

TEST(TextTest, CaseChangesOnlySingleByteLetters) {
  const Text mixed =
      "aZ\xC1"
      "a\xB0"
      "Bq";  // two characters whose second bytes are letters
  EXPECT_EQ(ToUpper(mixed),
            "AZ\xC1"
            "a\xB0"
            "BQ");
  EXPECT_EQ(ToLower(mixed),
            "az\xC1"
            "a\xB0"
            "Bq");
  EXPECT_EQ(ToLower(""), "");
}

TEST(TextTest, TextToInteger) {
  struct Case {
    Text text;
    int want;
  } cases[] = {
      {"  123abc", 123},
      {"abc", 0},
      {"", 0},
      {"-42", -42},
      {"+7x", 7},
      {"\t\r\n\v\f 9", 9},
      {"- 5", 0},
      {"\xA3\xB1\xA3\xB2\xA3\xB3", 123},  // full-width digits
      {"\xA1\xA1\xA3\xAD\xA3\xB5", -5},   // ideographic space, full-width minus
      {"1\xA3\xB2"
       "3",
       123},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},  // saturates
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.want) << "'" << c.text << "'";
}

// Sizes past 2 GiB and 4 GiB keep every digit; only the 64-bit range saturates.
TEST(TextTest, TextToInteger64) {
  struct Case {
    Text text;
    std::int64_t want;
  } cases[] = {
      {"  123abc", 123},
      {"-42", -42},
      {"\xA3\xB1\xA3\xB2\xA3\xB3", 123},
      {"2147483648", 2147483648},
      {"2362232012  ", 2362232012},
      {"4294967301", 4294967301},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999", INT64_MAX},  // saturates
      {"-9223372036854775808", INT64_MIN},
      {"-99999999999999999999", INT64_MIN},
      {"abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger64(c.text), c.want) << "'" << c.text << "'";
}

TEST(TextTest, BytesAndConcat) {
  Bytes with_zero = {'a', 'b', 0, 'c'};
  EXPECT_EQ(BytesToText(with_zero), "ab");
  EXPECT_EQ(BytesToText(TextToBytes("xyz")), "xyz");
  EXPECT_EQ(BytesLength(with_zero), 4);
  EXPECT_EQ(ConcatText({"a", "", "bc"}), "abc");
  EXPECT_EQ(ConcatText({"", ""}), "");
  EXPECT_TRUE(TextEquals("", Text()));
  EXPECT_FALSE(TextEquals("a", "A"));
}

TEST(TextTest, ReplaceBytes) {
  auto B = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes, find, replacement, want;
  } cases[] = {
      {"a\0b\0c"sv, "\0"sv, "--"sv, "a--b--c"sv},  // zero bytes are ordinary bytes
      {"http://x/http://"sv, "http://"sv, "/"sv, "/x//"sv},
      {"aaaa"sv, "aa"sv, "b"sv, "bb"sv},
      {"aaa"sv, "aa"sv, "b"sv, "ba"sv},
      {"ab"sv, "abc"sv, "x"sv, "ab"sv},
      {"ab"sv, ""sv, "x"sv, "ab"sv},
      {""sv, "a"sv, "x"sv, ""sv},
      {"\xB7\x5C"sv, "\\"sv, "/"sv, "\xB7/"sv},  // no character stepping on bytes
      {"xaxab"sv, "ab"sv, ""sv, "xax"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceBytes(B(c.bytes), c.find, c.replacement), B(c.want)) << c.bytes;
  }
}

}  // namespace
}  // namespace lanzhou
