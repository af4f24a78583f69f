#include <gtest/gtest.h>

#include <filesystem>

#include "platform/webserver/address_map.h"
#include "tests/support/sandbox.h"

namespace lanzhou::webserver {
namespace {

TEST(AddressMapTest, ReadsHostAndAddressesAndDropsWhatCouldLeadOut) {
  // A duplicate address keeps its first file, so "/list.asp?id=2" stays list@id=2.asp. Lines are
  // dropped when the file leaves WWW, is absolute, has a dot or empty segment, a backslash or a
  // control byte, or is empty. Lines are also dropped when the address lacks its slash or there is
  // no tab.
  AddressMap map = ParseAddressMap(
      "lanzhou address map 1\n"
      "host\tsite.cn\n"
      "/list.asp?id=1\tlist.asp\n"
      "/list.asp?id=2\tlist@id=2.asp\n"
      "/list.asp?id=2\tlist.asp\n"
      "/\tindex.html\n"
      "/cdn.cn/a.png\tcdn.cn/a.png\n"
      "/up\t../secret.txt\n"
      "/up2\ta/../../secret.txt\n"
      "/abs\t/etc/passwd\n"
      "/dot\t./a\n"
      "/double\ta//b\n"
      "/back\ta\\..\\b\n"
      "/ctl\ta\rb\n"
      "/empty\t\n"
      "no-slash\ta.htm\n"
      "no tab at all\n");
  EXPECT_EQ(map.host, "site.cn");
  const std::unordered_map<std::string, std::string> expected = {
      {"/list.asp?id=1", "list.asp"},
      {"/list.asp?id=2", "list@id=2.asp"},
      {"/", "index.html"},
      {"/cdn.cn/a.png", "cdn.cn/a.png"},
  };
  EXPECT_EQ(map.files, expected);
}

// The header must be the very first line and name version 1, or nothing at all is read.
TEST(AddressMapTest, AMapWithoutItsHeaderIsEmpty) {
  for (const char* content : {"", "host\tsite\n/\tindex.htm\n", "lanzhou address map 2\nhost\ts\n",
                              "\nlanzhou address map 1\nhost\ts\n"}) {
    AddressMap map = ParseAddressMap(content);
    EXPECT_EQ(map.host, "") << content;
    EXPECT_TRUE(map.files.empty()) << content;
  }
  // A host holding a slash is refused.
  EXPECT_EQ(ParseAddressMap("lanzhou address map 1\nhost\ta/b\n").host, "");
}

// Plain means non-empty, with no leading or trailing slash, no empty, "." or ".." segment, no
// backslash and no control byte or DEL. Escapes are not decoded, so "%2e%2e/x" passes.
TEST(AddressMapTest, PlainRelativePaths) {
  const struct {
    const char* path;
    bool plain;
  } cases[] = {
      {"a.htm", true},
      {"a/b/c.htm", true},
      {"%2e%2e/x", true},
      {"..a/b..", true},
      {"list@id=2.asp", true},
      {"", false},
      {"..", false},
      {".", false},
      {"a/../b", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"a\\b", false},
      {"a\x01"
       "b",
       false},
      {"a\x7f", false},
      {"./a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainRelativePath(c.path), c.plain) << c.path;
}

TEST(AddressMapTest, NamesTheHostWithOrWithoutWww) {
  const struct {
    const char* relative;
    const char* host;
    bool names;
  } cases[] = {
      {"site.cn", "site.cn", true},
      {"www.site.cn", "site.cn", true},
      {"SITE.CN", "site.cn", true},
      {"WWW.Site.cn", "site.cn", true},
      {"www.site.cn", "www.site.cn", true},
      {"www.www.site.cn", "www.site.cn", true},
      {"site.cn/x", "site.cn", false},
      {"site.cnx", "site.cn", false},
      {"xsite.cn", "site.cn", false},
      {"wwwxsite.cn", "site.cn", false},
      {"", "", false},
      {"site.cn", "", false},
      {"other.cn", "site.cn", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NamesHost(c.relative, c.host), c.names) << c.relative << " " << c.host;
}

TEST(AddressMapTest, TheFileIsReadAgainWhenItChanges) {
  testing::Sandbox box;
  AddressMapFile file(box.Native("WWW.map"));
  // A missing file gives an empty map, not a null pointer.
  EXPECT_EQ(file.Current()->host, "");
  box.Write("WWW.map", "lanzhou address map 1\nhost\tone.cn\n");
  EXPECT_EQ(file.Current()->host, "one.cn");
  // A new capture writes a new file in its place.
  box.Write("WWW.map.new", "lanzhou address map 1\nhost\ttwo.cn\n/\tindex.htm\n");
  // The rename puts a new file under the same name, which must be read again.
  std::filesystem::rename(box.Native("WWW.map.new"), box.Native("WWW.map"));
  std::shared_ptr<const AddressMap> map = file.Current();
  EXPECT_EQ(map->host, "two.cn");
  EXPECT_EQ(map->files.at("/"), "index.htm");
  std::filesystem::remove(box.Native("WWW.map"));
  EXPECT_EQ(file.Current()->host, "");
  // A folder or an oversized file in its place gives an empty map.
  std::filesystem::create_directory(box.Native("WWW.map"));
  EXPECT_EQ(file.Current()->host, "");
}

}  // namespace
}  // namespace lanzhou::webserver
