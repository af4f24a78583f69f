// A capture of a few addresses added to an earlier copy: the earlier files stay, the new
// capture's files win at their paths, the earlier copy is never written through, the maps
// are merged, and a copy that cannot be merged is left exactly as it was.
#include "frame/crawl_merge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::FileTree;

std::string Map(const std::string& host, const std::string& lines) {
  return "lanzhou address map 1\nhost\t" + host + "\n" + lines;
}

// An earlier copy in out/WWW and a new capture in new/WWW, each with its map.
void WriteCopies(const testing::Sandbox& box) {
  // The earlier copy holds a file, clash, where the new capture has a folder, and a folder, dir,
  // where the capture has a file; the merge keeps the earlier entry in both places.
  box.Write("out/WWW/index.htm", "home before");
  box.Write("out/WWW/a.htm", "a before");
  box.Write("out/WWW/sub/b.htm", "b before");
  box.Write("out/WWW/clash", "a file where the new capture has a folder");
  box.Write("out/WWW/dir/kept.htm", "a folder where the new capture has a file");
  // The earlier map lists three addresses and the new map below lists two; the two maps share only
  // /a.htm.
  box.Write("out/WWW.map", Map("s", "/\tindex.htm\n/a.htm\ta.htm\n/sub/b.htm\tsub/b.htm\n"));
  box.Write("new/WWW/a.htm", "a again");
  box.Write("new/WWW/c/d.htm", "d new");
  box.Write("new/WWW/clash/x.htm", "x new");
  box.Write("new/WWW/dir", "a file new");
  box.Write("new/WWW.map", Map("s", "/a.htm\ta.htm\n/c/d.htm\tc/d.htm\n"));
}

class CrawlMergeTest : public ::testing::Test {
 protected:
  // Every test starts from the copies WriteCopies lays out, and Merge passes no stop flag.
  CrawlMergeTest() { WriteCopies(box); }
  MergeResult Merge() { return MergeIntoSite(box.Native("out"), box.Native("new/WWW"), nullptr); }
  // The earlier copy's files as WriteCopies wrote them, used to check that a refused merge changed
  // nothing.
  FileTree Earlier() {
    return {{"index.htm", "home before"},
            {"a.htm", "a before"},
            {"sub/b.htm", "b before"},
            {"clash", "a file where the new capture has a folder"},
            {"dir/kept.htm", "a folder where the new capture has a file"}};
  }

  testing::Sandbox box;
};

TEST_F(CrawlMergeTest, TheNewFilesJoinTheEarlierCopy) {
  // A link to a file of the earlier copy, as another program may hold one.
  ASSERT_EQ(link(box.Native("out/WWW/a.htm").c_str(), box.Native("held").c_str()), 0);
  const MergeResult result = Merge();
  ASSERT_TRUE(result.placed) << result.error;
  EXPECT_EQ(result.error, "");
  // c/d.htm is the one file added and a.htm the one replaced. clash and dir are reported as kept
  // because the capture's entries of the other kind could not take their places.
  EXPECT_EQ(result.added, 1u);
  EXPECT_EQ(result.replaced, 1u);
  EXPECT_EQ(result.kept, (std::vector<std::string>{"clash", "dir"}));
  EXPECT_EQ(FilesBelow(box.Native("out/WWW")),
            (FileTree{{"index.htm", "home before"},
                      {"a.htm", "a again"},
                      {"sub/b.htm", "b before"},
                      {"c/d.htm", "d new"},
                      {"clash", "a file where the new capture has a folder"},
                      {"dir/kept.htm", "a folder where the new capture has a file"}}));
  // held is a hard link to the old a.htm's inode. It still reading "a before" shows that a.htm was
  // replaced by a new file, not overwritten in place.
  EXPECT_EQ(box.Read("held"), "a before") << "the earlier file was written through";
  // The merged map lists the new capture's lines first, then the earlier lines for the addresses
  // the new map lacks.
  EXPECT_EQ(box.Read("out/WWW.map"),
            Map("s", "/a.htm\ta.htm\n/c/d.htm\tc/d.htm\n/\tindex.htm\n/sub/b.htm\tsub/b.htm\n"));
  // Nothing of the merge is left beside the copy.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(box.Native("out"))) {
    beside.push_back(entry.path().filename().string());
  }
  // Sorted because directory_iterator yields entries in no fixed order.
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"WWW", "WWW.map"}));
}

TEST_F(CrawlMergeTest, WithoutAnEarlierCopyTheNewCaptureIsTheCopy) {
  // With out/WWW and its map both gone, the merge places the new capture and its map unchanged.
  fs::remove_all(box.Native("out/WWW"));
  fs::remove(box.Native("out/WWW.map"));
  const MergeResult result = Merge();
  ASSERT_TRUE(result.placed) << result.error;
  EXPECT_EQ(FilesBelow(box.Native("out/WWW")), FilesBelow(box.Native("new/WWW")));
  EXPECT_EQ(box.Read("out/WWW.map"), box.Read("new/WWW.map"));
}

TEST_F(CrawlMergeTest, LinksInTheNewCaptureAreNotFollowed) {
  box.Write("secret.txt", "outside");
  // One link points to a file outside WWW and the other to the sandbox root. symlink_status checks
  // without following, so neither may appear in out/WWW, not even as a link.
  ASSERT_EQ(symlink(box.Native("secret.txt").c_str(), box.Native("new/WWW/e.htm").c_str()), 0);
  ASSERT_EQ(symlink(box.Native("").c_str(), box.Native("new/WWW/up").c_str()), 0);
  const MergeResult result = Merge();
  ASSERT_TRUE(result.placed) << result.error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.Native("out/WWW/e.htm"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.Native("out/WWW/up"))));
}

TEST_F(CrawlMergeTest, ACopyThatCannotBeMergedStaysAsItWas) {
  // Each case sets up one fault on fresh copies and names a piece of the error it must produce;
  // stop true sets the flag before the merge starts.
  const struct {
    const char* what;
    std::function<void(testing::Sandbox&)> setup;
    const char* error;
    bool stop;
  } cases[] = {
      {"another host's copy", [](testing::Sandbox& b) { b.Write("out/WWW.map", Map("t", "")); },
       "is of t, not of s", false},
      {"no map of the new capture",
       [](testing::Sandbox& b) { fs::remove(b.Native("new/WWW.map")); },
       "the new capture left no address map", false},
      {"the stop request", [](testing::Sandbox&) {}, "stopped before the merged copy", true},
  };
  for (const auto& c : cases) {
    // A fresh sandbox per case keeps one case's setup from reaching the next; the fixture's own
    // box is not used in this test.
    testing::Sandbox fresh;
    WriteCopies(fresh);
    c.setup(fresh);
    // Read before the merge so the map can be compared byte for byte afterwards.
    const std::string map_before = fresh.Read("out/WWW.map");
    std::atomic<bool> stop{c.stop};
    const MergeResult result = MergeIntoSite(fresh.Native("out"), fresh.Native("new/WWW"), &stop);
    EXPECT_FALSE(result.placed) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
    EXPECT_EQ(FilesBelow(fresh.Native("out/WWW")), Earlier()) << c.what;
    EXPECT_EQ(fresh.Read("out/WWW.map"), map_before) << c.what;
  }
}

TEST_F(CrawlMergeTest, AWwwThatIsALinkIsLeftAlone) {
  // out/WWW becomes a symlink to the earlier copy, which has been moved to elsewhere; the merge
  // refuses it, and the target's files stay as WriteCopies made them.
  fs::rename(box.Native("out/WWW"), box.Native("elsewhere"));
  fs::create_symlink(box.Native("elsewhere"), box.Native("out/WWW"));
  const MergeResult result = Merge();
  EXPECT_FALSE(result.placed);
  EXPECT_NE(result.error.find("is no real folder"), std::string::npos) << result.error;
  EXPECT_TRUE(fs::is_symlink(box.Native("out/WWW")));
  EXPECT_EQ(FilesBelow(box.Native("elsewhere")), Earlier());
}

}  // namespace
}  // namespace lanzhou
