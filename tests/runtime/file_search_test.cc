// Folder enumeration: filters, listing order, "." and "..", named paths and independent
// nested searches.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "runtime/files.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Collects every name the search yields, in order: the first call passes the pattern and each
// later call passes "" to continue the same FileSearch. The loop stops at the first empty name,
// and the check below requires that reaching the end has already closed the search.
std::vector<Text> ListAll(const Text& pattern, int filter) {
  std::vector<Text> names;
  FileSearch search;
  for (Text name = FindFileEntry(pattern, filter, search); !name.empty();
       name = FindFileEntry("", filter, search)) {
    names.push_back(name);
  }
  EXPECT_FALSE(search.IsOpen());
  return names;
}

// The names of the folder in the order the file system lists them, with the wanted kind.
std::vector<Text> DirectoryOrder(const std::string& native, bool folders) {
  std::vector<Text> names;
  // readdir returns entries in the file system's own order, which is the reference the enumeration
  // must match.
  DIR* dir = opendir(native.c_str());
  while (struct dirent* d = readdir(dir)) {
    // symlink_status does not follow links, so a link to a folder counts as a non-folder here.
    bool is_folder = fs::is_directory(fs::symlink_status(native + "/" + d->d_name));
    if (is_folder == folders) names.push_back(d->d_name);
  }
  closedir(dir);
  return names;
}

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing "b/x", "c/y" and ".d/z" leaves folders b, c and .d in the root beside three files.
    // Together with "empty" this gives the counts of 6 and 3 checked below.
    for (const char* f : {"a.htm", "page[1].htm", ".hidden", "b/x", "c/y", ".d/z"}) {
      box.Write(f, "data");
    }
    fs::create_directory(box.Native("empty"));
  }
  Sandbox box;
  // The sandbox root in platform form, so patterns are joined to it with backslashes.
  Text root = box.Platform();
};

TEST_F(FileSearchTest, FolderFilterGivesDotsInListingOrder) {
  std::vector<Text> names = ListAll(root + "\\*.*", kFilterFolders);
  EXPECT_EQ(names, DirectoryOrder(box.path(), true));
  EXPECT_NE(std::find(names.begin(), names.end(), "."), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), ".."), names.end());
  // The two dot entries plus the four folders make 6.
  EXPECT_EQ(names.size(), 6u);  // ".", "..", b, c, .d, empty
}

TEST_F(FileSearchTest, OmittedFilterGivesEveryNonFolder) {
  std::vector<Text> names = ListAll(root + "\\*.*", kFilterFiles);
  EXPECT_EQ(names, DirectoryOrder(box.path(), false));
  // The 3 are a.htm, page[1].htm and .hidden.
  EXPECT_EQ(names.size(), 3u);  // hidden files included
  EXPECT_EQ(ListAll(root + "\\*.htm", kFilterFiles).size(), 2u);
  // The brackets match literally, so exactly one name comes back.
  EXPECT_EQ(ListAll(root + "\\page[1].htm", kFilterFiles), std::vector<Text>{"page[1].htm"});
}

TEST_F(FileSearchTest, AnyAttributeFilter) {
  EXPECT_EQ(ListAll(root + "\\a.htm", kFilterAnyFile), std::vector<Text>{"a.htm"});
  // Folders qualify only through another bit: ".d" is hidden, "b" has nothing in 39.
  EXPECT_EQ(ListAll(root + "\\.d", kFilterAnyFile), std::vector<Text>{".d"});
  // The folder "b" keeps its default mode here, so it is not returned.
  EXPECT_TRUE(ListAll(root + "\\b", kFilterAnyFile).empty());
  // Removing the write bits gives "b" the read-only attribute, which lets it pass the filter.
  chmod(box.Native("b").c_str(), 0555);
  EXPECT_EQ(ListAll(root + "\\b", kFilterAnyFile), std::vector<Text>{"b"});
  // An entry that is neither folder nor regular file carries no attribute in 39.
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0644), 0);
  EXPECT_TRUE(ListAll(root + "\\fifo", kFilterAnyFile).empty());
  EXPECT_EQ(ListAll(root + "\\fifo", kFilterFiles), std::vector<Text>{"fifo"});
}

TEST_F(FileSearchTest, NamedFolderGivesItsOwnName) {
  EXPECT_EQ(ListAll(root + "\\b", kFilterFolders), std::vector<Text>{"b"});
  EXPECT_EQ(ListAll(root + "/empty", kFilterFolders), std::vector<Text>{"empty"});
  EXPECT_TRUE(ListAll(root + "\\a.htm", kFilterFolders).empty());
  // With a trailing separator the pattern names no entry, so nothing matches.
  EXPECT_TRUE(ListAll(root + "\\b\\", kFilterFolders).empty());
  EXPECT_TRUE(ListAll(root + "\\missing", kFilterFolders).empty());
  // An empty folder still lists its two dot entries.
  EXPECT_EQ(ListAll(root + "\\empty\\*.*", kFilterFolders), (std::vector<Text>{".", ".."}));
}

TEST_F(FileSearchTest, EndedSearchStaysEmptyUntilNewPattern) {
  FileSearch search;
  // A FileSearch that was never opened returns "" when asked to continue.
  EXPECT_EQ(FindFileEntry("", kFilterFiles, search), "");  // empty state: nothing
  EXPECT_EQ(FindFileEntry(root + "\\a.htm", kFilterFiles, search), "a.htm");
  // The single match is used up, so this call ends the search and closes it.
  EXPECT_EQ(FindFileEntry("", kFilterFiles, search), "");
  EXPECT_FALSE(search.IsOpen());
  EXPECT_EQ(FindFileEntry("", kFilterFiles, search), "");
  EXPECT_EQ(FindFileEntry(root + "\\*.htm", kFilterFiles, search).empty(), false);
  EXPECT_TRUE(search.IsOpen());
  // A new pattern replaces the open enumeration.
  EXPECT_EQ(FindFileEntry(root + "\\c\\*.*", kFilterFiles, search), "y");
  EXPECT_EQ(FindFileEntry("", kFilterFiles, search), "");
  CloseFileSearch(search);
  CloseFileSearch(search);  // closing an empty state does nothing
  EXPECT_FALSE(search.IsOpen());
}

// The outer enumeration must stay valid while each inner search opens and closes.
TEST_F(FileSearchTest, NestedSearchesAreIndependent) {
  std::vector<Text> seen;
  FileSearch outer;
  for (Text f = FindFileEntry(root + "\\*.*", kFilterFolders, outer); !f.empty();
       f = FindFileEntry("", kFilterFolders, outer)) {
    if (f == "." || f == "..") continue;
    FileSearch inner;
    for (Text g = FindFileEntry(root + "\\" + f + "\\*.*", kFilterFiles, inner); !g.empty();
         g = FindFileEntry("", kFilterFiles, inner)) {
      seen.push_back(f + "\\" + g);
    }
  }
  // The outer order follows the file system, so the results are sorted before comparing; "empty"
  // contributes nothing.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<Text>{".d\\z", "b\\x", "c\\y"}));
}

}  // namespace
}  // namespace lanzhou
