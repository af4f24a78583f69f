// Placing the files of a cache the run owns: moved into place (and rewritten there when links
// are rewritten) when the move gives what the copy gives; copied in every other case, with the
// cached file left alone.
#include "capture/owned_cache_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture/placement.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// The length 10 keeps the zero byte and the bytes after it, which a plain literal would cut off at
// the first zero.
const std::string kImage = std::string("GIF89a\0\1\2\3", 10);
const std::string kPage = "<a href=\"http://site/a/b.htm\">x</a>";
const std::string kPageRewritten = "<a href=\"/a/b.htm\">x</a>";

// A run directory R with the capture folder R/site, and the cache folder C with one
// sub-folder.
class OwnedCacheMoveTest : public ::testing::Test {
 protected:
  // context_ holds controls_, which is declared before it and so is constructed first; cache_root
  // ends with a backslash, while run_directory does not.
  OwnedCacheMoveTest() : context_(controls_) {
    context_.run_directory = box_.Platform() + "\\R";
    context_.cache_root = box_.Platform() + "\\C\\";
    context_.target_host = "site";
    fs::create_directories(box_.Native("R/site"));
    fs::create_directories(box_.Native("C/AB12"));
  }

  // Places the cached file C/AB12/`name` for http://site/`name`.
  void Place(const std::string& name) {
    Text source = box_.Platform() + "\\C\\AB12\\" + name;
    Text target = context_.run_directory + "\\site\\" + name;
    Text address = "http://site/" + name;
    PlaceCapturedFile(context_, source, target, address);
  }

  // Gives 0 when stat fails, so a file that is gone never matches the inode recorded before the
  // placement.
  ino_t Inode(const std::string& relative) {
    struct stat st {};
    return stat(box_.Native(relative).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  testing::Sandbox box_;
  PlainCaptureControls controls_;
  CaptureContext context_;
};

TEST_F(OwnedCacheMoveTest, PlacesAsTheCopyOrRewritingWouldAndMovesOnlyFromAnOwnedCache) {
  const struct Case {
    const char* what;
    const char* name;
    const std::string& content;
    bool owned;
    bool rewrite;
    const std::string& expected;
  } cases[] = {
      {"an image of an owned cache", "logo.gif", kImage, true, true, kImage},
      {"a page of an owned cache", "page.htm", kPage, true, true, kPageRewritten},
      {"a page of an owned cache, no rewriting", "page.htm", kPage, true, false, kPage},
      {"an image of a user's cache", "logo.gif", kImage, false, true, kImage},
      {"a page of a user's cache", "page.htm", kPage, false, true, kPageRewritten},
      {"a page of a user's cache, no rewriting", "page.htm", kPage, false, false, kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(box_.Native("R/site"));
    fs::create_directories(box_.Native("R/site"));
    context_.placed_files.clear();
    context_.address_of_file.clear();
    const std::string cached = std::string("C/AB12/") + c.name;
    box_.Write(cached, c.content);
    // The cached file is made read-only, so that the check on S_IWUSR below shows that the
    // placement makes the placed file writable, whether it was moved or copied.
    ASSERT_EQ(chmod(box_.Native(cached).c_str(), 0444), 0);
    // Taken before the placement: a placed file with this inode was moved, not copied.
    const ino_t inode = Inode(cached);
    context_.cached_files_owned = c.owned;
    controls_.rewrite_links = c.rewrite;
    Place(c.name);

    const std::string placed = std::string("R/site/") + c.name;
    EXPECT_EQ(box_.Read(placed), c.expected);
    struct stat st {};
    ASSERT_EQ(stat(box_.Native(placed).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);  // writable by its owner, as every placed file
    // Only these cases must be moves. For an owned page rewritten by a user other than root, the
    // test accepts a move or a copy and checks only the content.
    if (c.owned && (geteuid() == 0 || c.content == kImage || !c.rewrite)) {
      EXPECT_FALSE(box_.Exists(cached));
      EXPECT_EQ(Inode(placed), inode);
    } else if (!c.owned) {
      EXPECT_EQ(box_.Read(cached), c.content);
    }
    ASSERT_EQ(context_.placed_files.size(), 1u);
    // Only a page placed with rewriting on counts as rewritten; images and unrewritten pages do
    // not.
    EXPECT_EQ(context_.placed_files[0].rewritten, c.content == kPage && c.rewrite);
    EXPECT_EQ(context_.unwritten_files, 0);
  }
}

TEST_F(OwnedCacheMoveTest, AFileMovedAsItIsKeepsItsTimes) {
  box_.Write("C/AB12/logo.gif", kImage);
  // times[0] is the access time and times[1] the modification time, so the moved file must keep
  // tv_nsec 7.
  const struct timespec times[2] = {{1000000000, 5}, {1000000000, 7}};
  ASSERT_EQ(utimensat(AT_FDCWD, box_.Native("C/AB12/logo.gif").c_str(), times, 0), 0);
  context_.cached_files_owned = true;
  Place("logo.gif");
  struct stat st {};
  ASSERT_EQ(stat(box_.Native("R/site/logo.gif").c_str(), &st), 0);
  EXPECT_FALSE(box_.Exists("C/AB12/logo.gif"));
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);
}

// Each case is refused with kNotMoved and leaves its `kept` file byte for byte as before.
TEST_F(OwnedCacheMoveTest, RefusesWhatAMoveCouldHarm) {
  context_.cached_files_owned = true;
  box_.Write("C/AB12/shared.gif", kImage);
  // A second hard link from outside AB12 gives shared.gif a link count of 2.
  ASSERT_EQ(link(box_.Native("C/AB12/shared.gif").c_str(), box_.Native("C/other.gif").c_str()), 0);
  box_.Write("C/AB12/taken.gif", kImage);
  box_.Write("R/site/taken.gif", "already there");
  box_.Write("elsewhere/out.gif", kImage);
  fs::create_symlink(box_.Native("elsewhere/out.gif"), box_.Native("C/AB12/link.gif"));
  std::string large;
  while (large.size() <= (size_t{16} << 20)) large += kPage;
  box_.Write("C/AB12/large.htm", large);
  box_.Write("C/AB12/x.gif", kImage);
  const Text site = context_.run_directory + "\\site\\";
  const Text cache = box_.Platform() + "\\C\\AB12\\";
  const struct Case {
    const char* what;
    Text source;
    Text target;
    bool rewrite;
    // The kept file is named by native relative path, so a case whose source is a link checks the
    // file the link points to.
    const char* kept;  // native, relative: the file that must stay as it was
  } cases[] = {
      {"a file with another link", cache + "shared.gif", site + "shared.gif", false,
       "C/AB12/shared.gif"},
      {"an existing target", cache + "taken.gif", site + "taken.gif", false, "R/site/taken.gif"},
      {"an existing target, rewritten", cache + "taken.gif", site + "taken.gif", true,
       "R/site/taken.gif"},
      {"a link in the cache", cache + "link.gif", site + "link.gif", false, "elsewhere/out.gif"},
      {"a file outside the cache", box_.Platform() + "\\elsewhere\\out.gif", site + "out.gif",
       false, "elsewhere/out.gif"},
      {"a path climbing out of the cache", box_.Platform() + "\\C\\..\\elsewhere\\out.gif",
       site + "out.gif", false, "elsewhere/out.gif"},
      {"a page too large to hold whole", cache + "large.htm", site + "large.htm", true,
       "C/AB12/large.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = box_.Read(c.kept);
    EXPECT_EQ(MoveOwnedCachedFile(context_, c.source, c.target, c.rewrite), OwnedMove::kNotMoved);
    EXPECT_EQ(box_.Read(c.kept), before);
  }
  // The taken target keeps its old content even when rewriting is asked for.
  EXPECT_EQ(box_.Read("R/site/taken.gif"), "already there");
  for (const char* name : {"link.gif", "out.gif", "shared.gif", "large.htm"})
    EXPECT_FALSE(fs::exists(box_.Native("R/site/") + name)) << name;

  // With the cache not owned, even a plain image is refused and stays in the cache.
  context_.cached_files_owned = false;
  EXPECT_EQ(MoveOwnedCachedFile(context_, cache + "x.gif", site + "x.gif", false),
            OwnedMove::kNotMoved);
  EXPECT_TRUE(box_.Exists("C/AB12/x.gif"));
}

// A cache on another file system than the capture folder: the file is copied.
TEST_F(OwnedCacheMoveTest, AFileOnAnotherFileSystemIsCopied) {
  struct stat shm {
  }, here{};
  // A move cannot cross devices, so the test needs a writable /dev/shm whose st_dev differs from
  // the sandbox's; otherwise it is skipped.
  if (stat("/dev/shm", &shm) != 0 || stat(box_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on another file system than " << box_.path();
  }
  // mkdtemp replaces the trailing XXXXXX in place, so a unique folder is made each time.
  char name[] = "/dev/shm/owned-move-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string cache = name;
  fs::create_directories(cache + "/AB12");
  for (const char* file : {"logo.gif", "page.htm"}) {
    std::ofstream(cache + "/AB12/" + file, std::ios::binary)
        << (std::string(file) == "logo.gif" ? kImage : kPage);
  }
  // Here cache_root is a native path with forward slashes, unlike the backslash form in the
  // fixture.
  context_.cache_root = cache + "/";
  context_.cached_files_owned = true;
  for (const char* file : {"logo.gif", "page.htm"}) {
    Text source = cache + "/AB12/" + file;
    Text target = context_.run_directory + "\\site\\" + file;
    Text address = std::string("http://site/") + file;
    PlaceCapturedFile(context_, source, target, address);
  }
  // Across file systems each file is copied: the cached image stays, and the cached page keeps its
  // unrewritten bytes while the placed copy is rewritten.
  EXPECT_TRUE(fs::exists(cache + "/AB12/logo.gif"));
  EXPECT_EQ(box_.Read("R/site/logo.gif"), kImage);
  EXPECT_EQ(box_.Read("R/site/page.htm"), kPageRewritten);
  std::ifstream page(cache + "/AB12/page.htm", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(page), {}), kPage);
  fs::remove_all(cache);
}

}  // namespace
}  // namespace lanzhou
