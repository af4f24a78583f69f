// Address to local path: the worked table of addresses, and the folder chain.
#include "capture/url_mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

TEST(UrlMappingTest, AddressTable) {
  const struct {
    Text address, folder, file, save_all;
  } cases[] = {
      {"http://site/a/b/page.htm", "a/b", "page.htm", "site/a/b/"},
      {"http://site/page.htm", "", "page.htm", "site/"},
      {"http://site/", "", "index.htm", "site/"},
      {"http://site", "", "site", ""},
      {"http://site/a/b/", "a/b", "index.htm", "site/a/b/"},
      {"http://site/a/list.asp?id=1", "a", "list.asp", "site/a/"},
      {"http://site/a/?id=1", "a", "index.htm", "site/a"},
      {"http://site/a/b/page.htm?x", "a/b", "page.htm", "site/a/b/"},
      {"http://site/a/list.asp?u=/x/y", "a/list.asp?u=/x", "y", "site/a/list.asp?u=/x/"},
      // The host of an https address is passed over like that of an http one, so its file
      // lands in a/b, where the rewritten link "/a/b/page.htm" points; searching from
      // position 8, the second "/" of "https://", would give site/a/b.
      {"https://site/a/b/page.htm", "a/b", "page.htm", "site/a/b/"},
      {"http://site/a\\b\\c.htm", "a/b", "c.htm", "site/a/b/"},
      {"page.htm", "", "index.htm", ""},
      // Beyond the worked table: a "?" before the last "/" does not cut the name, an
      // upper-case scheme stays, and a GBK character whose second byte is 0x5C is no separator.
      {"http://site/a?b/c.htm", "a?b", "c.htm", "site/a?b/"},
      {"HTTP://site/a/b.htm", "a", "b.htm", "HTTP://site/a/"},
      {"http://site/\x81\x5C/x.htm", "\x81\x5C", "x.htm", "site/\x81\x5C/"},
      // https addresses give the folders of the same address under http.
      {"https://site/page.htm", "", "page.htm", "site/"},
      {"https://site/", "", "index.htm", "site/"},
      {"https://site", "", "site", ""},
      {"https://site/a/?id=1", "a", "index.htm", "site/a"},
      {"https://site/a/list.asp?u=/x/y", "a/list.asp?u=/x", "y", "site/a/list.asp?u=/x/"},
      {"https://site\\a\\b\\c.htm", "a/b", "c.htm", "site/a/b/"},
      {"HTTPS://site/a/b.htm", "a", "b.htm", "HTTPS://site/a/"},
      // Only "https://" itself at the start moves the search: not a host named https, nor a
      // text without "//".
      {"http://https/a/b.htm", "a", "b.htm", "https/a/"},
      {"https:/site/a/b.htm", "a", "b.htm", "https:/site/a/"},
  };
  PlainCaptureControls controls;
  for (const auto& c : cases) {
    Text a1 = c.address, a2 = c.address, a3 = c.address;
    EXPECT_EQ(UrlFolderPart(a1), c.folder) << c.address;
    EXPECT_EQ(UrlFileName(a2, controls), c.file) << c.address;
    EXPECT_EQ(SaveAllFolderPart(a3), c.save_all) << c.address;
    // The caller's address keeps the "\" to "/" change, and only that change.
    Text slashed = ReplaceText(c.address, "\\", "/");
    EXPECT_EQ(a1, slashed);
    EXPECT_EQ(a2, slashed);
    EXPECT_EQ(a3, slashed);
  }
}

TEST(UrlMappingTest, FileNameReadsSuffixAtEachCall) {
  PlainCaptureControls controls;
  Text address = "http://site/a/";
  controls.suffix = "html";
  EXPECT_EQ(UrlFileName(address, controls), "index.html");
  controls.suffix = "";
  EXPECT_EQ(UrlFileName(address, controls), "index.");
}

// Every folder below the sandbox, relative, "/" separated.
std::set<std::string> FoldersUnder(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

TEST(UrlMappingTest, FolderChainTable) {
  const struct {
    Text path;
    std::set<std::string> folders;
  } cases[] = {
      {"\\site\\a/b", {"site", "site/a", "site/a/b"}},
      {"\\site\\", {"site"}},
      {"\\site\\cdn/img/", {"site", "site/cdn", "site/cdn/img"}},
      {"", {}},
      {"\\site\\\\\\x", {"site", "site/x"}},  // three separators leave an empty piece
      {"\\site//a\\\\b", {"site", "site/a", "site/a/b"}},
      {"\\site\\a\\..\\..\\..\\up", {"site", "site/a"}},  // never climbs out
  };
  for (const auto& c : cases) {
    testing::Sandbox box;
    fs::create_directory(box.Native("run"));
    PlainCaptureControls controls;
    CaptureContext context(controls);
    context.run_directory = box.Platform() + "\\run";
    MakeFolderChain(context, c.path);
    EXPECT_EQ(FoldersUnder(box.Native("run")), c.folders) << c.path;
    EXPECT_EQ(FoldersUnder(box.path()).size(), c.folders.size() + 1) << c.path;
  }
}

TEST(UrlMappingTest, FolderChainWithoutRunDirectoryCreatesNothing) {
  PlainCaptureControls controls;
  CaptureContext context(controls);
  // Without a run directory the chain would begin at the file-system root.
  MakeFolderChain(context, "\\lanzhou-chain-probe");
  EXPECT_FALSE(fs::exists("/lanzhou-chain-probe"));
  std::error_code ec;
  fs::remove("/lanzhou-chain-probe", ec);
}

}  // namespace
}  // namespace lanzhou
