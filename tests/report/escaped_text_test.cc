/*
 * Checks the text-escaping helpers on strings a copied site may hold: UTF-8 repair, JSON string
 * quoting and HTML escaping, each against a table of exact outputs.
 */
#include "report/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lanzhou::report {
namespace {

// The UTF-8 bytes of the replacement character, which the helpers put where input is not valid
// UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(ValidUtf8, ReplacesEveryByteOutsideAValidSequence) {
  struct Case {
    std::string in;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"\xD6\xD0", kFffd + kFffd},                          // GBK, not UTF-8
      {"\xC0\xAF", kFffd + kFffd},                          // overlong "/"
      {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong, three bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"a\xE4\xB8", "a" + kFffd + kFffd},                   // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  // Each byte of a bad sequence gets its own replacement rather than one per sequence, so the
  // three-byte overlong form gives three.
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.expected) << c.in;
}

TEST(JsonString, EscapesHostileStrings) {
  struct Case {
    std::string in;
    std::string expected;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nend\r\ttab", "\"line\\nend\\r\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f\b\f", "\"\\u0001\\u001f\\u007f\\b\\f\""},
      {"</script><!--", "\"</script><!--\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"\xE2\x80\xA7", "\"\xE2\x80\xA7\""},
      {"bad\xFF", "\"bad" + kFffd + "\""},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.expected) << c.in;
}

// Control bytes other than tab and newline are removed, not escaped. An escape sequence therefore
// loses its ESC byte but keeps the text after it, and single quotes become &#39;.
TEST(HtmlEscaped, EscapesMarkupAndDropsControlBytes) {
  struct Case {
    std::string in;
    std::string expected;
  } cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a&b \"q\"", "a&amp;b &quot;q&quot;"},
      {std::string("x\0\x1b[31my", 8), "x[31my"},
      {"tab\tline\n", "tab\tline\n"},
      {"\xFF<", kFffd + "&lt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEscaped(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace lanzhou::report
