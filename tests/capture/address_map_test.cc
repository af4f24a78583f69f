/*
 * Checks how addresses become keys of the address map and how the map's text is written.
 * AddressMapKey reduces an address to the path and query a request to the copy carries, and
 * AddressMapContent writes a versioned header, a host line and one key-and-file line per kept
 * address.
 */
#include "capture/address_map.h"

#include <gtest/gtest.h>

#include "runtime/gbk.h"

namespace lanzhou {
namespace {

TEST(AddressMapKeyTest, WhatARequestToTheCopyWrites) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"http://site.cn/list.asp?id=2", "/list.asp?id=2"},
      {"http://site.cn/", "/"},
      {"http://site.cn", "/"},
      {"http://site.cn?p=2", "/?p=2"},
      {"http://site.cn/?p=2", "/?p=2"},
      {"https://site.cn/a/b.htm", "/a/b.htm"},
      {"http://www.site.cn/a/", "/a/"},
      {"HTTP://WWW.SITE.CN/a", "/a"},
      {"http://site.cn/docs/my%20file.html", "/docs/my%20file.html"},
      {"http://site.cn/a.htm#part", "/a.htm"},
      {"http://site.cn/a.asp?u=/x/y", "/a.asp?u=/x/y"},
      {"http://cdn.cn/img/a.png", "/cdn.cn/img/a.png"},
      {"http://cdn.cn", "/cdn.cn"},
      {"http://site.cn.evil/x", "/site.cn.evil/x"},
      {"http://evil/site.cn/x", "/evil/site.cn/x"},
      {"site.cn/a.htm", ""},
      {"ftp://site.cn/a.htm", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressMapKey(c.address, "site.cn"), c.key) << c.address;
}

TEST(AddressMapContentTest, OneLinePerAddressAndNothingThatLeadsOut) {
  // Backslashes become slashes and GBK comes out as UTF-8. A duplicate address keeps its first
  // file. Files that climb out, start at the root, double a separator, or hold a tab or a newline
  // are dropped, as is an address that gives no key.
  std::vector<PlacedFile> placed = {
      {"http://site.cn/", "index.htm", true},
      {"http://site.cn/?p=2", "index@p=2.htm", true},
      {"http://site.cn/", "index.html", true},  // the first file of an address wins
      {"http://site.cn/a/list.asp?id=1", "a\\list.asp", true},
      {"http://site.cn/up", "..\\secret.txt", false},
      {"http://site.cn/abs", "\\etc\\passwd", false},
      {"http://site.cn/doubled", "a\\\\b", false},
      {"http://site.cn/tab\tx", "tab", false},
      {"http://site.cn/line", "a\nb", false},
      {"page.htm", "page.htm", false},
      {GbkFromUtf8("http://site.cn/新闻/报道.html"), GbkFromUtf8("新闻\\报道.html"), true},
  };
  Bytes content = AddressMapContent("site.cn", placed);
  EXPECT_EQ(std::string(content.begin(), content.end()),
            "lanzhou address map 1\n"
            "host\tsite.cn\n"
            "/\tindex.htm\n"
            "/?p=2\tindex@p=2.htm\n"
            "/a/list.asp?id=1\ta/list.asp\n"
            "/新闻/报道.html\t新闻/报道.html\n");
}

TEST(AddressMapContentTest, AHostALineCannotCarryIsLeftEmpty) {
  // A host holding a newline would break the line format, so its field is left empty; with no
  // files, only the two header lines remain.
  Bytes content = AddressMapContent("a\nb", {});
  EXPECT_EQ(std::string(content.begin(), content.end()), "lanzhou address map 1\nhost\t\n");
}

}  // namespace
}  // namespace lanzhou
