// Searching the cache's sub-folders for a file of a given name and size.
#include "capture/cached_file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "runtime/files.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

class CachedFileSearchTest : public ::testing::Test {
 protected:
  CachedFileSearchTest() : context(controls) { context.cache_root = box.Platform() + "\\cache\\"; }
  // The cache root's folders in listing order, "." and ".." included.
  std::vector<Text> ListingOrder() {
    std::vector<Text> names;
    FileSearch search;
    for (Text n = FindFileEntry(context.cache_root + "*.*", kFilterFolders, search); !n.empty();
         n = FindFileEntry("", kFilterFolders, search)) {
      names.push_back(n);
    }
    return names;
  }
  Text PathIn(const Text& folder, const Text& name) {
    return context.cache_root + "\\" + folder + "\\" + name;
  }

  testing::Sandbox box;
  PlainCaptureControls controls;
  CaptureContext context;
};

TEST_F(CachedFileSearchTest, FindsBracketNameAndKeepsDoubledSeparator) {
  box.Write("cache/ABCD1234/page[1].htm", "12345");
  box.Write("cache/ZZZZ0000/page1.htm", "12345");  // "[1]" is no character class
  EXPECT_EQ(FindCachedFile(context, "page[1].htm", 5), PathIn("ABCD1234", "page[1].htm"));
  EXPECT_EQ(FindCachedFile(context, "page[1].htm", 0), PathIn("ABCD1234", "page[1].htm"));
  EXPECT_EQ(FindCachedFile(context, "page[2].htm", 0), "");
}

TEST_F(CachedFileSearchTest, SizeDecidesBetweenFolders) {
  box.Write("cache/AAAAAAAA/x[1].gif", "short");
  box.Write("cache/BBBBBBBB/x[1].gif", "the expected one");
  EXPECT_EQ(FindCachedFile(context, "x[1].gif", 16), PathIn("BBBBBBBB", "x[1].gif"));
  EXPECT_EQ(FindCachedFile(context, "x[1].gif", 5), PathIn("AAAAAAAA", "x[1].gif"));
  EXPECT_EQ(FindCachedFile(context, "x[1].gif", 7), "");
}

// Sizes past 2 GiB and 4 GiB are compared whole: a file 4 GiB larger than expected is another
// file (sparse files: nothing is written).
TEST_F(CachedFileSearchTest, SizesPastTwoAndFourGiBAreComparedWhole) {
  box.Write("cache/AAAAAAAA/film[1].mp4", "");
  box.Write("cache/BBBBBBBB/film[1].mp4", "");
  fs::resize_file(box.Native("cache/AAAAAAAA/film[1].mp4"), 4294967296 + 5);
  fs::resize_file(box.Native("cache/BBBBBBBB/film[1].mp4"), 2362232012);
  EXPECT_EQ(FindCachedFile(context, "film[1].mp4", 2362232012), PathIn("BBBBBBBB", "film[1].mp4"));
  EXPECT_EQ(FindCachedFile(context, "film[1].mp4", 4294967296 + 5),
            PathIn("AAAAAAAA", "film[1].mp4"));
  EXPECT_EQ(FindCachedFile(context, "film[1].mp4", 5), "");
}

TEST_F(CachedFileSearchTest, FirstListedFolderWins) {
  // The root itself (".") and two sub-folders all hold the name; whichever the listing gives
  // first is the answer, with any size.
  box.Write("cache/AAAAAAAA/same.js", "a");
  box.Write("cache/BBBBBBBB/same.js", "bb");
  box.Write("cache/same.js", "ccc");
  std::vector<Text> order;
  for (const Text& folder : ListingOrder()) {
    if (folder != "..") order.push_back(folder);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(FindCachedFile(context, "same.js", 0), PathIn(order[0], "same.js"));
  // A size held by one copy only picks that copy wherever it is listed.
  for (const Text& folder : order) {
    if (folder == order[0]) continue;
    int size = FileSize(PathIn(folder, "same.js"));
    EXPECT_EQ(FindCachedFile(context, "same.js", size), PathIn(folder, "same.js"));
  }

  // Without the root's own copy, the two sub-folders decide by listing order alone.
  RemoveFile(context.cache_root + "same.js");
  std::vector<Text> subfolders;
  for (const Text& f : order) {
    if (f != ".") subfolders.push_back(f);
  }
  EXPECT_EQ(FindCachedFile(context, "same.js", 0), PathIn(subfolders[0], "same.js"));
}

// Only regular files inside the cache are cached files. The folder above the cache (".."),
// a link to a secret, a link to a folder elsewhere, a FIFO (which would hang the copy) and a
// folder of the name are passed over; a plain file of the name further on is found.
TEST_F(CachedFileSearchTest, OnlyRegularFilesInsideTheCacheAreFound) {
  box.Write("secret", "private key");
  box.Write("elsewhere/x.htm", "private page");
  box.Write("cache/.keep", "");
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"id_rsa", [&] { box.Write("id_rsa", "private key"); }},
      {"link.htm",
       [&] {
         fs::create_directories(box.Native("cache/AAAAAAAA"));
         fs::create_symlink(box.Native("secret"), box.Native("cache/AAAAAAAA/link.htm"));
       }},
      {"x.htm",
       [&] {
         fs::create_directory_symlink(box.Native("elsewhere"), box.Native("cache/LINKDIR0"));
       }},
      {"fifo.htm",
       [&] {
         fs::create_directories(box.Native("cache/BBBBBBBB"));
         ASSERT_EQ(mkfifo(box.Native("cache/BBBBBBBB/fifo.htm").c_str(), 0644), 0);
       }},
      {"dir.htm", [&] { fs::create_directories(box.Native("cache/CCCCCCCC/dir.htm")); }},
  };
  for (const auto& c : cases) {
    c.make();
    EXPECT_EQ(FindCachedFile(context, c.name, 0), "") << c.name;
    box.Write(std::string("cache/DDDDDDDD/") + c.name, "cached");
    EXPECT_EQ(FindCachedFile(context, c.name, 0), PathIn("DDDDDDDD", c.name)) << c.name;
  }
}

TEST_F(CachedFileSearchTest, NothingToFind) {
  EXPECT_EQ(FindCachedFile(context, "a.htm", 0), "");  // the cache root is missing
  box.Write("cache/AAAAAAAA/a.htm", "x");
  box.Write("outside.htm", "x");
  EXPECT_EQ(FindCachedFile(context, "", 0), "");
  // A name holding separators is no cache file name and reaches no other folder.
  EXPECT_EQ(FindCachedFile(context, "..\\outside.htm", 0), "");
  EXPECT_EQ(FindCachedFile(context, "AAAAAAAA/a.htm", 0), "");
}

}  // namespace
}  // namespace lanzhou
