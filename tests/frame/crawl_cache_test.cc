/*
 * Checks CrawlCache, which either makes a temporary cache folder under TMP (when Make gets an
 * empty path) or takes a given --keep-cache path, and always writes index.dat into it. It also
 * checks CountCacheContents, which sums the files below a cache folder. Each test lays out files
 * in a Sandbox, then calls Make before reading folder() or calling Remove. The disk is checked
 * after the cache object has left its scope. Refused paths and links are checked for one thing in
 * particular: nothing outside the cache is touched.
 */
#include "frame/crawl_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// An empty path asks Make for a temporary cache, and ScopedEnv points TMP into the sandbox so the
// test can see where it lands.
TEST(CrawlCacheTest, ATemporaryCacheIsMadeWithItsIndexAndRemoved) {
  testing::Sandbox box;
  fs::create_directories(box.Native("tmp"));
  testing::ScopedEnv tmp("TMP", box.Native("tmp").c_str());
  std::string folder;
  {
    CrawlCache cache;
    std::string error;
    ASSERT_TRUE(cache.Make("", error)) << error;
    // The path is copied out so the check after the block still has it once the cache object is
    // gone.
    folder = cache.folder();
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(box.Native("tmp")));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "index.dat"));
    EXPECT_FALSE(cache.kept());
  }
  // Remove was never called; leaving the block alone removed the folder, because kept() was false.
  EXPECT_FALSE(fs::exists(folder));
}

TEST(CrawlCacheTest, AKeptCacheStaysAndOnlyAMissingOrEmptyFolderIsTaken) {
  testing::Sandbox box;
  box.Write("full/file", "x");
  box.Write("target/inside", "x");
  fs::create_symlink(box.Native("target"), box.Native("link"));
  fs::create_directories(box.Native("empty"));
  std::string error;
  // Each refused target gets a fresh cache: a folder holding a file, a symlink to a non-empty
  // folder, and a path that is an existing file. All three get the same message, which names the
  // path as given.
  for (const char* refused : {"full", "link", "target/inside"}) {
    CrawlCache cache;
    EXPECT_FALSE(cache.Make(box.Native(refused), error)) << refused;
    EXPECT_EQ(error, "the cache folder " + box.Native(refused) +
                         " for --keep-cache must be missing or empty");
  }
  // The refusals left the files that were there in place.
  EXPECT_TRUE(box.Exists("full/file"));
  EXPECT_TRUE(box.Exists("target/inside"));
  {
    CrawlCache cache;
    // Missing parent folders are made along with the cache, and a kept cache stays after its scope
    // ends.
    ASSERT_TRUE(cache.Make(box.Native("new/cache"), error)) << error;
  }
  EXPECT_TRUE(box.Exists("new/cache/index.dat"));
  {
    // Removed as a run that leaves nothing: a folder that was there stays, emptied.
    CrawlCache cache;
    ASSERT_TRUE(cache.Make(box.Native("empty"), error)) << error;
    cache.Remove();
  }
  EXPECT_TRUE(fs::is_directory(box.Native("empty")));
  EXPECT_TRUE(fs::is_empty(box.Native("empty")));
}

// A crawl's cache holds thousands of files, removed on several threads: all of them go, and a
// link inside goes without what it points to, whether the cache was made or kept in a folder
// that was there.
TEST(CrawlCacheTest, RemovingACacheRemovesEveryFileAndNothingALinkNames) {
  // When made is true, Make creates the cache folder itself; when false, it takes an existing
  // empty folder, which Remove empties but leaves in place.
  for (const bool made : {true, false}) {
    SCOPED_TRACE(made ? "made" : "kept in a folder that was there");
    testing::Sandbox box;
    box.Write("elsewhere/file", "keep");
    box.Write("elsewhere/folder/inside", "keep");
    if (!made) fs::create_directories(box.Native("cache"));
    std::string error;
    CrawlCache cache;
    ASSERT_TRUE(cache.Make(box.Native("cache"), error)) << error;
    // 300 files of 3000 bytes are spread over four SUBnAAAA folders by i % 4, which gives 75 per
    // folder; for example, i = 5 goes to SUB1AAAA/5[1].htm.
    for (int i = 0; i < 300; ++i) {
      box.Write("cache/SUB" + std::to_string(i % 4) + "AAAA/" + std::to_string(i) + "[1].htm",
                std::string(3000, 'p'));
    }
    // A file link and a folder link sit inside the cache; removal must delete the links and leave
    // their targets under elsewhere.
    fs::create_symlink(box.Native("elsewhere/file"), box.Native("cache/SUB0AAAA/link[1].htm"));
    fs::create_directory_symlink(box.Native("elsewhere/folder"), box.Native("cache/LINKED00"));
    cache.Remove();
    EXPECT_EQ(fs::exists(box.Native("cache")), !made);
    if (!made) {
      EXPECT_TRUE(fs::is_empty(box.Native("cache")));
    }
    EXPECT_EQ(box.Read("elsewhere/file"), "keep");
    EXPECT_EQ(box.Read("elsewhere/folder/inside"), "keep");
  }
}

// Only the regular files in the sub-folders count: 5 + 3 + 1 = 9 bytes in 3 files. The 100-byte
// index.dat at the top and the 1000-byte file reached through both links are left out.
TEST(CrawlCacheTest, ContentsCountTheFilesOfTheSubFoldersAndNoLinks) {
  testing::Sandbox box;
  box.Write("c/index.dat", std::string(100, 'i'));
  box.Write("c/ABCD1234/a[1].htm", "12345");
  box.Write("c/ABCD1234/b[1].css", "123");
  box.Write("c/WXYZ5678/c[1].js", "1");
  box.Write("elsewhere/big", std::string(1000, 'b'));
  fs::create_symlink(box.Native("elsewhere/big"), box.Native("c/WXYZ5678/link"));
  fs::create_directory_symlink(box.Native("elsewhere"), box.Native("c/LINKED00"));
  const CacheContents contents = CountCacheContents(box.Native("c"));
  EXPECT_EQ(contents.files, 3u);
  EXPECT_EQ(contents.bytes, 9u);
}

}  // namespace
}  // namespace lanzhou
