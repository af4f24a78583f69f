/*
 * Covers the two ways a response type is chosen: by a file name's extension, matched in any case,
 * and by sniffing the first bytes of content. The name lookup gives an empty string when it knows
 * no type.
 */
#include "platform/webserver/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace lanzhou::webserver {
namespace {

// The copy counter of cache names sits before the extension, so page[1].htm is still HTML.
TEST(ContentTypeByNameTest, KnownExtensionsInAnyCase) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"index.htm", "text/html"},      {"INDEX.HTML", "text/html"},
      {"a.b/style.css", "text/css"},   {"app.js", "text/javascript"},
      {"logo.PNG", "image/png"},       {"photo.jpeg", "image/jpeg"},
      {"photo.jpg", "image/jpeg"},     {"anim.gif", "image/gif"},
      {"favicon.ico", "image/x-icon"}, {"movie.swf", "application/x-shockwave-flash"},
      {"data.xml", "text/xml"},        {"readme.txt", "text/plain"},
      {"font.woff2", "font/woff2"},    {"pic.svg", "image/svg+xml"},
      {"page[1].htm", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentTypeByName(c.name), c.type) << c.name;
}

// Script pages get no type from their name. Neither do names that have no extension, end in a dot,
// have their dot before a / or a backslash, or have an unknown last extension.
TEST(ContentTypeByNameTest, ScriptPagesAndBareNamesAreUnknown) {
  for (const char* name : {"list.asp", "view.php", "page.aspx", "y", "", "noext.", "a.htm/y",
                           "a.png\\y", "archive.tar.unknown"}) {
    EXPECT_EQ(ContentTypeByName(name), "") << name;
  }
}

// HTML is found past a byte-order mark and white space, in any case, from a bare table tag, from a
// comment, or from an XML prolog before an HTML doctype. Other XML is SVG or text/xml by its root,
// text without markup is text/plain, and control bytes make it binary.
TEST(SniffContentTypeTest, FirstBytesShowTheKind) {
  using namespace std::string_literals;
  const struct {
    std::string head;
    const char* type;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"GIF89a\x01\0\x01\0"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
      {"\0\0\1\0\1\0\x10\x10"s, "image/x-icon"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"CWS\x0a\0\0\0"s, "application/x-shockwave-flash"},
      {"%PDF-1.4\n"s, "application/pdf"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"<!DOCTYPE html><html>"s, "text/html"},
      {"\xef\xbb\xbf\r\n  <HTML><HEAD>"s, "text/html"},
      {"<html>\xc4\xe3\xba\xc3</html>"s, "text/html"},
      {"<table><tr><td>x</td></tr></table>"s, "text/html"},
      {"<!-- captured list.asp -->\n<p>"s, "text/html"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html xmlns=\"x\">"s, "text/html"},
      {"<?xml version=\"1.0\"?><svg xmlns=\"x\"/>"s, "image/svg+xml"},
      {"<?xml version=\"1.0\"?><rss/>"s, "text/xml"},
      {"var a = 1 < 2;\n"s, "text/plain"},
      {"plain words\r\n"s, "text/plain"},
      {""s, "text/plain"},
      {"\x01\x02\x03\x04"s, "application/octet-stream"},
      {"< not a tag"s, "text/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(SniffContentType(c.head), c.type) << c.head;
}

// Only the first kSniffLength bytes are examined: a control byte just past them changes nothing,
// while one at the start makes the content binary.
TEST(SniffContentTypeTest, LooksOnlyAtTheFirstBytes) {
  std::string head(kSniffLength, 'a');
  EXPECT_EQ(SniffContentType(head + std::string("\x01", 1)), "text/plain");
  EXPECT_EQ(SniffContentType(std::string("\x01", 1) + head), "application/octet-stream");
}

}  // namespace
}  // namespace lanzhou::webserver
