// Tree copy: breadth-first order, the first failure stopping the walk, and what the
// destination may already hold.
#include "capture/tree_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Relative folders ("a/b") in breadth-first order of discovery, read through the listing.
std::vector<std::string> BreadthFirstFolders(const Sandbox& box, const std::string& root) {
  std::vector<std::string> folders = {""};
  for (size_t i = 0; i < folders.size(); ++i) {
    FileSearch search;
    Text base = box.Platform() + "\\" + root + "\\" + folders[i];
    for (Text n = FindFileEntry(base + "\\*.*", kFilterFolders, search); !n.empty();
         n = FindFileEntry("", kFilterFolders, search)) {
      if (n != "." && n != "..") folders.push_back(folders[i] + n + "/");
    }
  }
  return folders;
}

std::vector<std::string> FilesIn(const Sandbox& box, const std::string& folder) {
  std::vector<std::string> names;
  FileSearch search;
  for (Text n = FindFileEntry(box.Platform() + "\\" + folder + "\\*.*", kFilterFiles, search);
       !n.empty(); n = FindFileEntry("", kFilterFiles, search)) {
    names.push_back(n);
  }
  return names;
}

// Every file of the source in the order the copy takes them: root first, then folder by
// folder in breadth-first order, each in listing order.
std::vector<std::string> CopyOrder(const Sandbox& box, const std::string& root) {
  std::vector<std::string> order;
  for (const std::string& folder : BreadthFirstFolders(box, root)) {
    for (const std::string& name : FilesIn(box, root + "/" + folder)) {
      order.push_back(folder + name);
    }
  }
  return order;
}

// Copies with the destination holding a folder named like the file at `stop`, so that copy
// fails; returns which files arrived.
std::vector<bool> CopyStoppingAt(const Sandbox& box, const std::vector<std::string>& order,
                                 size_t stop, bool* result) {
  fs::remove_all(box.Native("WWW"));
  fs::create_directories(box.Native("WWW/" + order[stop]));
  *result = CopyTree(box.Platform() + "\\site", box.Platform() + "\\WWW", false);
  std::vector<bool> arrived;
  for (const std::string& f : order) arrived.push_back(fs::is_regular_file(box.Native("WWW/" + f)));
  return arrived;
}

// What a failed copy left out: files missing at their place, or there with another size, the
// sizes compared whole past 4 GiB (sparse files: nothing is written).
TEST(CountFilesNotCopiedTest, MissingOrOfAnotherSize) {
  Sandbox box;
  box.Write("src/same.htm", "12345");
  box.Write("dst/same.htm", "12345");
  box.Write("src/missing.htm", "x");
  box.Write("src/d/short.htm", "12345");
  box.Write("dst/d/short.htm", "123");
  box.Write("src/d/huge.bin", "");
  fs::resize_file(box.Native("src/d/huge.bin"), 4294967296 + 5);
  box.Write("dst/d/huge.bin", "12345");  // the same low 32 bits
  box.Write("src/past2.bin", "");
  fs::resize_file(box.Native("src/past2.bin"), 2362232012);
  box.Write("dst/past2.bin", "");
  fs::resize_file(box.Native("dst/past2.bin"), 2362232012);
  EXPECT_EQ(CountFilesNotCopied(box.Platform() + "\\src", box.Platform() + "\\dst"), 3);
}

TEST(TreeCopyTest, WorkedExample) {
  Sandbox box;
  for (const char* f : {"site/index.htm", "site/a/page.htm", "site/a/b/x.gif", "site/img/logo.gif"})
    box.Write(f, f);
  fs::create_directory(box.Native("WWW"));  // as the capture run leaves it: made already
  const bool a_first = BreadthFirstFolders(box, "site")[1] == "a/";
  // The copy order of the worked example, for either listing order of a and img.
  const std::vector<std::string> expected =
      a_first ? std::vector<std::string>{"index.htm", "a/page.htm", "img/logo.gif", "a/b/x.gif"}
              : std::vector<std::string>{"index.htm", "img/logo.gif", "a/page.htm", "a/b/x.gif"};
  ASSERT_EQ(CopyOrder(box, "site"), expected);
  // Blocking the file at each place in turn shows the order: everything before it arrived,
  // nothing after it, and every folder was made before the first file.
  for (size_t stop = 0; stop < expected.size(); ++stop) {
    bool result = true;
    std::vector<bool> arrived = CopyStoppingAt(box, expected, stop, &result);
    EXPECT_FALSE(result) << expected[stop];
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(arrived[i], i < stop) << "stop at " << expected[stop] << ", file " << expected[i];
    }
    for (const char* d : {"WWW/a", "WWW/a/b", "WWW/img"})
      EXPECT_TRUE(fs::is_directory(box.Native(d)));
  }
  fs::remove_all(box.Native("WWW"));
  fs::create_directory(box.Native("WWW"));
  EXPECT_TRUE(CopyTree(box.Platform() + "\\site", box.Platform() + "\\WWW", false));
  for (const std::string& f : expected) EXPECT_EQ(box.Read("WWW/" + f), "site/" + f);
}

TEST(TreeCopyTest, BreadthFirstNotDepthFirst) {
  Sandbox box;
  // Two branches two levels deep: depth first would take a deep file before the other branch.
  for (const char* f : {"site/p/q/deep1", "site/r/s/deep2", "site/p/top1", "site/r/top2"})
    box.Write(f, "x");
  std::vector<std::string> order = CopyOrder(box, "site");
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2),
            (std::set<std::string>{"p/top1", "r/top2"}));
  // Stop at the first deep file: both shallow files are there already.
  bool result = true;
  std::vector<bool> arrived = CopyStoppingAt(box, order, 2, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(arrived, (std::vector<bool>{true, true, false, false}));
}

TEST(TreeCopyTest, HiddenEntriesEmptyFoldersAndExistingFiles) {
  Sandbox box;
  box.Write("site/.htaccess", "h");
  box.Write("site/.git/config", "c");
  box.Write("site/page.htm", "new");
  box.Write("site/ro.txt", "r");
  chmod(box.Native("site/ro.txt").c_str(), 0444);
  fs::create_directories(box.Native("site/e1/e2"));
  box.Write("WWW/page.htm", "old and longer");
  box.Write("WWW/only-here", "stays");
  // A destination given with a trailing "\" gets no second one.
  EXPECT_TRUE(CopyTree(box.Platform() + "\\site", box.Platform() + "\\WWW\\", true));
  EXPECT_EQ(box.Read("WWW/.htaccess"), "h");
  EXPECT_EQ(box.Read("WWW/.git/config"), "c");
  EXPECT_EQ(box.Read("WWW/page.htm"), "new");
  EXPECT_EQ(box.Read("WWW/only-here"), "stays");
  EXPECT_EQ(box.Read("WWW/ro.txt"), "r");
  EXPECT_TRUE(fs::is_directory(box.Native("WWW/e1/e2")));
}

TEST(TreeCopyTest, EmptySourceAndMissingDestinationParent) {
  Sandbox box;
  fs::create_directories(box.Native("empty"));
  EXPECT_TRUE(CopyTree(box.Platform() + "\\empty", box.Platform() + "\\out", false));
  EXPECT_TRUE(fs::is_directory(box.Native("out")));
  // A destination that cannot be made although nothing stands there: true without files...
  fs::create_directories(box.Native("folders/x/y"));
  EXPECT_TRUE(CopyTree(box.Platform() + "\\folders", box.Platform() + "\\no\\dest", false));
  // ...and false as soon as there is a file to copy.
  box.Write("files/f", "x");
  EXPECT_FALSE(CopyTree(box.Platform() + "\\files", box.Platform() + "\\no\\dest", false));
  EXPECT_FALSE(box.Exists("no"));
}

TEST(TreeCopyTest, SourceAndDestinationThatAreNoFolders) {
  Sandbox box;
  Text root = box.Platform();
  EXPECT_FALSE(CopyTree(root + "\\missing", root + "\\out", false));
  EXPECT_FALSE(box.Exists("out"));
  // A single file is copied to the destination path as a file.
  box.Write("one.htm", "single");
  EXPECT_TRUE(CopyTree(root + "\\one.htm", root + "\\two.htm", false));
  EXPECT_EQ(box.Read("two.htm"), "single");
  // An entry with none of the attributes of the single-file filter is not found.
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(CopyTree(root + "\\fifo", root + "\\fifo2", false));
  EXPECT_FALSE(box.Exists("fifo2"));
  // A file where the destination folder should be: nothing is copied.
  box.Write("site/a.htm", "x");
  box.Write("blocker", "file");
  EXPECT_FALSE(CopyTree(root + "\\site", root + "\\blocker", false));
  EXPECT_EQ(box.Read("blocker"), "file");
}

TEST(TreeCopyTest, GbkFolderEndingInBackslashByte) {
  Sandbox box;
  const std::string name = "\xE4\xB9\x97";  // GBK 0x81 0x5C
  box.Write(name + "/" + name + "/f.txt", "gbk");
  Text source = box.Platform() + "\\\x81\x5C";
  EXPECT_TRUE(CopyTree(source, box.Platform() + "\\out\x81\x5C", false));
  EXPECT_EQ(box.Read("out" + name + "/" + name + "/f.txt"), "gbk");
}

}  // namespace
}  // namespace lanzhou
