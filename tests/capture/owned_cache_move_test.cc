// Placing the files of a cache the run owns: moved into place when no rewriting is needed and the
// move gives what the copy gives; copied in every other case, with the cached file left alone.
#include "capture/owned_cache_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/placement.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

const std::string kImage = std::string("GIF89a\0\1\2\3", 10);
const std::string kPage = "<a href=\"http://site/a/b.htm\">x</a>";

// A run directory R with the capture folder R/site, and the cache folder C with one
// sub-folder.
class OwnedCacheMoveTest : public ::testing::Test {
 protected:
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

  testing::Sandbox box_;
  PlainCaptureControls controls_;
  CaptureContext context_;
};

TEST_F(OwnedCacheMoveTest, AFileOfAnOwnedCacheThatNeedsNoRewritingIsMovedAsTheCopyWouldBe) {
  box_.Write("C/AB12/logo.gif", kImage);
  const std::string cached = box_.Native("C/AB12/logo.gif");
  ASSERT_EQ(chmod(cached.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(cached.c_str(), &before), 0);
  context_.cached_files_owned = true;
  Place("logo.gif");

  EXPECT_FALSE(box_.Exists("C/AB12/logo.gif"));
  EXPECT_EQ(box_.Read("R/site/logo.gif"), kImage);
  struct stat after {};
  ASSERT_EQ(stat(box_.Native("R/site/logo.gif").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0644u);  // writable by its owner, as the copy
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(context_.placed_files.size(), 1u);
  EXPECT_FALSE(context_.placed_files[0].rewritten);
  EXPECT_EQ(context_.unwritten_files, 0);
}

TEST_F(OwnedCacheMoveTest, EveryOtherFileIsCopiedAndTheCachedFileStays) {
  const struct Case {
    const char* what;
    const char* name;
    bool owned;
    bool rewrite;
    const char* expected;
  } cases[] = {
      {"a user's cache", "logo.gif", false, true, "GIF89a"},
      {"a page that is rewritten", "page.htm", true, true, "<a href=\"/a/b.htm\">x</a>"},
      {"a user's cache without rewriting", "page.htm", false, false, kPage.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(box_.Native("R/site"));
    fs::create_directories(box_.Native("R/site"));
    const std::string content = std::string(c.name) == "logo.gif" ? kImage : kPage;
    box_.Write(std::string("C/AB12/") + c.name, content);
    context_.cached_files_owned = c.owned;
    controls_.rewrite_links = c.rewrite;
    Place(c.name);
    EXPECT_EQ(box_.Read(std::string("C/AB12/") + c.name), content);
    EXPECT_EQ(box_.Read(std::string("R/site/") + c.name).substr(0, strlen(c.expected)), c.expected);
  }
}

TEST_F(OwnedCacheMoveTest, RefusesWhatAMoveCouldHarm) {
  context_.cached_files_owned = true;
  box_.Write("C/AB12/shared.gif", kImage);
  ASSERT_EQ(link(box_.Native("C/AB12/shared.gif").c_str(), box_.Native("C/other.gif").c_str()), 0);
  box_.Write("C/AB12/taken.gif", kImage);
  box_.Write("R/site/taken.gif", "already there");
  box_.Write("elsewhere/out.gif", kImage);
  fs::create_symlink(box_.Native("elsewhere/out.gif"), box_.Native("C/AB12/link.gif"));
  box_.Write("C/AB12/x.gif", kImage);
  const Text site = context_.run_directory + "\\site\\";
  const struct Case {
    const char* what;
    Text source;
    Text target;
    const char* kept;  // native, relative: the file that must stay as it was
  } cases[] = {
      {"a file with another link", box_.Platform() + "\\C\\AB12\\shared.gif", site + "shared.gif",
       "C/AB12/shared.gif"},
      {"an existing target", box_.Platform() + "\\C\\AB12\\taken.gif", site + "taken.gif",
       "R/site/taken.gif"},
      {"a link in the cache", box_.Platform() + "\\C\\AB12\\link.gif", site + "link.gif",
       "elsewhere/out.gif"},
      {"a file outside the cache", box_.Platform() + "\\elsewhere\\out.gif", site + "out.gif",
       "elsewhere/out.gif"},
      {"a path climbing out of the cache", box_.Platform() + "\\C\\..\\elsewhere\\out.gif",
       site + "out.gif", "elsewhere/out.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(MoveOwnedCachedFile(context_, c.source, c.target));
    EXPECT_TRUE(fs::exists(box_.Native(c.kept)));
  }
  EXPECT_EQ(box_.Read("R/site/taken.gif"), "already there");
  EXPECT_FALSE(fs::exists(box_.Native("R/site/link.gif")));
  EXPECT_FALSE(fs::exists(box_.Native("R/site/out.gif")));
  EXPECT_FALSE(fs::exists(box_.Native("R/site/shared.gif")));

  context_.cached_files_owned = false;
  EXPECT_FALSE(MoveOwnedCachedFile(context_, box_.Platform() + "\\C\\AB12\\x.gif", site + "x.gif"));
  EXPECT_TRUE(box_.Exists("C/AB12/x.gif"));
}

// A cache on another file system than the capture folder: the file is copied.
TEST_F(OwnedCacheMoveTest, AFileOnAnotherFileSystemIsCopied) {
  struct stat shm {
  }, here{};
  if (stat("/dev/shm", &shm) != 0 || stat(box_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on another file system than " << box_.path();
  }
  char name[] = "/dev/shm/owned-move-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string cache = name;
  fs::create_directories(cache + "/AB12");
  { std::ofstream(cache + "/AB12/logo.gif", std::ios::binary) << kImage; }
  context_.cache_root = cache + "/";
  context_.cached_files_owned = true;
  Text source = cache + "/AB12/logo.gif";
  Text target = context_.run_directory + "\\site\\logo.gif";
  Text address = "http://site/logo.gif";
  PlaceCapturedFile(context_, source, target, address);
  EXPECT_TRUE(fs::exists(cache + "/AB12/logo.gif"));
  EXPECT_EQ(box_.Read("R/site/logo.gif"), kImage);
  fs::remove_all(cache);
}

}  // namespace
}  // namespace lanzhou
