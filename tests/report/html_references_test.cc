/*
 * Checks the HTML scanner: which tags and attributes yield references, how each is labelled with
 * tag, attribute and line, and which count as links to pages. It also checks how the page's
 * character set, its base and hostile input are handled. The last two tests cover the small
 * parsers for srcset lists and refresh contents.
 */
#include "report/html_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanzhou::report {
namespace {

// One string per reference: value, where it was found, and "nav" for a link to a page.
std::vector<std::string> Found(std::string_view html) {
  std::vector<std::string> out;
  for (const Reference& ref : ScanHtml(html).references)
    out.push_back(ref.value + " | " + ref.found_in() + (ref.navigation ? " | nav" : ""));
  return out;
}

TEST(ScanHtml, FindsEveryKindOfReference) {
  struct Case {
    const char* html;
    std::vector<std::string> expected;
  } cases[] = {
      {"<a href=\"p.htm\">x</a>", {"p.htm | <a href> line 1 | nav"}},
      {"<area href=map.htm>", {"map.htm | <area href> line 1 | nav"}},
      {"<img src='a.png' srcset='a1.png 1x, a2.png 2x'>",
       {"a.png | <img src> line 1", "a1.png | <img srcset> line 1",
        "a2.png | <img srcset> line 1"}},
      {"<picture><source srcset=\"s.webp\" type=image/webp><img src=s.jpg></picture>",
       {"s.webp | <source srcset> line 1", "s.jpg | <img src> line 1"}},
      {"<video poster=p.jpg src=v.mp4></video>",
       {"p.jpg | <video poster> line 1", "v.mp4 | <video src> line 1"}},
      {"<object data=movie.swf></object>", {"movie.swf | <object data> line 1"}},
      {"<link rel=stylesheet href=s.css><link rel=canonical href=http://x/>",
       {"s.css | <link href> line 1", "http://x/ | <link href> line 1 | nav"}},
      {"<link rel=dns-prefetch href=//cdn.example>", {}},
      {"<meta http-equiv=\"Refresh\" content=\"0; URL='next.htm'\">",
       {"next.htm | <meta refresh> line 1 | nav"}},
      {"<meta http-equiv=refresh content=5>", {}},
      {"<div style=\"background:url(bg.png)\"></div>", {"bg.png | style attribute line 1"}},
      {"<style>\n@import 'i.css';\nb{c:url(u.png)}</style>",
       {"i.css | <style> @import line 2", "u.png | <style> line 3"}},
      {"<script src=app.js></script><iframe src=f.htm></iframe>",
       {"app.js | <script src> line 1", "f.htm | <iframe src> line 1 | nav"}},
      {"<a href=\"a&amp;b.htm?x=1&amp;y=2\">", {"a&b.htm?x=1&y=2 | <a href> line 1 | nav"}},
      {"<table background=t.gif><td background=c.gif>",
       {"t.gif | <table background> line 1", "c.gif | <td background> line 1"}},
      {"<!-- <img src=commented.png> --><img src=real.png>", {"real.png | <img src> line 1"}},
  };
  // Among the cases, a canonical link is a page link while a stylesheet is not. A dns-prefetch
  // hint and a refresh without an address give nothing, CSS in style attributes and elements keeps
  // its own lines, and entities in values are decoded.
  for (const Case& c : cases) EXPECT_EQ(Found(c.html), c.expected) << c.html;
}

// Every case must yield the same UTF-8 value, whether the GBK bytes came declared or not, or the
// text came as UTF-8 with or without a byte-order mark. An undeclared encoding must therefore be
// worked out from the bytes.
TEST(ScanHtml, ReadsThePageInItsCharacterSet) {
  const std::string kZhong = "\xE4\xB8\xAD.htm";  // "中.htm" in UTF-8
  struct Case {
    std::string html;
  } cases[] = {
      {"<a href=\"\xD6\xD0.htm\">"},                    // GBK, undeclared
      {"<a href=\"" + kZhong + "\">"},                  // UTF-8, undeclared
      {"<meta charset=gbk><a href=\"\xD6\xD0.htm\">"},  // declared
      {"<meta http-equiv=Content-Type content='text/html; charset=gb2312'><a "
       "href=\"\xD6\xD0.htm\">"},
      {"<meta charset=utf-8><a href=\"" + kZhong + "\">"},
      {"\xEF\xBB\xBF<a href=\"" + kZhong + "\">"},
  };
  for (const Case& c : cases) {
    PageReferences refs = ScanHtml(c.html);
    ASSERT_EQ(refs.references.size(), 1u) << c.html;
    EXPECT_EQ(refs.references[0].value, kZhong) << c.html;
  }
}

TEST(ScanHtml, SaysNothingAboutBrokenPages) {
  ::testing::internal::CaptureStderr();
  // The length of 28 keeps the inner null bytes and ends the string after the four bytes that
  // follow the link.
  ScanHtml(std::string("\xC0\x1C_\x8E\xAB\x7F\0\0<a href=\"x.htm\">\xC2\0\xF2\xE6</p></q>", 28));
  ScanHtml("<meta charset=utf-8><a href=\"\xFF\xFE\">");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ScanHtml, KeepsTheBaseAndCountsLines) {
  PageReferences refs =
      ScanHtml("<html><head><base href=\"/sub/\">\n</head>\n<body>\n<img src=x.png>");
  EXPECT_EQ(refs.base, "/sub/");
  ASSERT_EQ(refs.references.size(), 1u);
  EXPECT_EQ(refs.references[0].found_in(), "<img src> line 4");
}

TEST(ScanHtml, SurvivesHostilePages) {
  std::string deep;
  // 100000 nested divs check that deep nesting neither crashes nor overflows. The image past them
  // may or may not be found.
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "<img src=deep.png>";
  std::vector<std::string> found = Found(deep);
  EXPECT_LE(found.size(), 1u);  // libxml2 may stop at its depth limit; it must not crash
  // Seventeen bytes keep both leading nulls and the whole tag.
  EXPECT_TRUE(Found(std::string("\0\0<img src=a.png>", 17)).size() <= 1);
  EXPECT_TRUE(Found("").empty());
}

TEST(SrcsetCandidates, SplitsAsTheBrowserDoes) {
  struct Case {
    const char* srcset;
    std::vector<std::string> expected;
  } cases[] = {
      {"a.png", {"a.png"}},
      {"a.png 1x, b.png 2x", {"a.png", "b.png"}},
      {"  a.png   480w ,b.png 800w", {"a.png", "b.png"}},
      {"a.png,b.png", {"a.png,b.png"}},  // a comma inside a URL does not split it
      {"a.png, b.png", {"a.png", "b.png"}},
      {"data:image/png;base64,AAA= 1x, c.png 2x", {"data:image/png;base64,AAA=", "c.png"}},
      {"a.png 1x (junk, more), d.png", {"a.png", "d.png"}},
      {"", {}},
      {" , , ", {}},
  };
  // A comma splits candidates only after whitespace or a descriptor, so commas inside a URL such
  // as a data: address stay in it. A parenthesized descriptor with commas is skipped whole, and
  // empty candidates are dropped.
  for (const Case& c : cases) EXPECT_EQ(SrcsetCandidates(c.srcset), c.expected) << c.srcset;
}

TEST(RefreshTarget, ReadsTheAddress) {
  struct Case {
    const char* content;
    const char* expected;
  } cases[] = {
      {"0; url=next.htm", "next.htm"},   {"5;URL=\"/a b.htm\"", "/a b.htm"},
      {"0,url='x.htm'", "x.htm"},        {"3", ""},
      {"  1.5 ; next.htm ", "next.htm"}, {"0; url = http://h/p", "http://h/p"},
  };
  // The address follows the delay after a semicolon or comma. It may have a url= prefix in either
  // case, spaces around the equals sign, and quotes. A delay alone gives an empty string, and a
  // fractional delay is accepted.
  for (const Case& c : cases) EXPECT_EQ(RefreshTarget(c.content), c.expected) << c.content;
}

}  // namespace
}  // namespace lanzhou::report
