// The preview server's open-file cache: a kept file is answered only while its name still
// leads to it unchanged, and the cache keeps a bounded number of descriptors.
#include "platform/webserver/open_file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/webserver/file_response.h"
#include "tests/support/sandbox.h"

namespace lanzhou::webserver {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests that share one empty cache_ and the files in box_. The first test below
// builds its own sandbox and cache for each case instead.
class OpenFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.Write("WWW/dir/page.htm", "<p>page</p>");
    box_.Write("outside/page.htm", "<p>secret</p>");
  }

  // The file at `relative` opened and described, as the server keeps it.
  std::shared_ptr<OpenFile> Open(const std::string& relative) const {
    // Fills an OpenFile as the server keeps it: the full path, a read-only close-on-exec
    // descriptor, its fstat and the last name of the path. It uses EXPECT_GE rather than ASSERT
    // because gtest's ASSERT macros need a void function.
    auto file = std::make_shared<OpenFile>();
    file->path = box_.Native(relative);
    file->file = UniqueFd(open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_GE(file->file.get(), 0) << relative;
    fstat(file->file.get(), &file->info);
    file->name = fs::path(relative).filename();
    return file;
  }

  testing::Sandbox box_;
  OpenFileCache cache_;
};

// Each case stores the file at time 0 under "dir/page.htm", changes the folder, and looks it up at
// time 1. Bytes rewritten in place or a new write time keep the same file at the same name and
// hit. A new file, a link, a moved folder, lost read permission, growth past kInlineBodyLimit or a
// folder in its place all miss.
TEST_F(OpenFileCacheTest, AKeptFileIsAnsweredOnlyWhileItsNameLeadsToItUnchanged) {
  const std::string page = "WWW/dir/page.htm";
  const struct {
    const char* change;
    std::function<void(const testing::Sandbox&)> make;
    bool hit;
  } cases[] = {
      {"nothing", [](const testing::Sandbox&) {}, true},
      {"its bytes rewritten in place",
       [&](const testing::Sandbox& box) { box.Write(page, "<p>else</p>"); }, true},
      {"its time changed",
       [&](const testing::Sandbox& box) {
         // Moves the write time to now without touching the bytes or which file the name leads to.
         fs::last_write_time(box.Native(page), fs::file_time_type::clock::now());
       },
       true},
      {"removed", [&](const testing::Sandbox& box) { fs::remove(box.Native(page)); }, false},
      {"replaced by another file",
       [&](const testing::Sandbox& box) {
         box.Write("WWW/dir/new.htm", "<p>page</p>");
         fs::rename(box.Native("WWW/dir/new.htm"), box.Native(page));
       },
       false},
      {"replaced by a link to a file outside",
       [&](const testing::Sandbox& box) {
         fs::remove(box.Native(page));
         fs::create_symlink(box.Native("outside/page.htm"), box.Native(page));
       },
       false},
      {"its folder replaced by a link to a folder outside",
       [](const testing::Sandbox& box) {
         fs::rename(box.Native("WWW/dir"), box.Native("WWW/old"));
         fs::create_directory_symlink(box.Native("outside"), box.Native("WWW/dir"));
       },
       false},
      {"its folder renamed and made again",
       [&](const testing::Sandbox& box) {
         fs::rename(box.Native("WWW/dir"), box.Native("WWW/old"));
         // The name now leads to a new file with the same bytes inside a new folder, yet the
         // lookup must still miss.
         box.Write(page, "<p>page</p>");
       },
       false},
      {"its permissions changed",
       [&](const testing::Sandbox& box) { chmod(box.Native(page).c_str(), 0); }, false},
      {"grown beyond the inline limit",
       [&](const testing::Sandbox& box) {
         // One byte over the limit is enough to miss.
         box.Write(page, std::string(kInlineBodyLimit + 1, 'x'));
       },
       false},
      {"turned into a folder",
       [&](const testing::Sandbox& box) {
         fs::remove(box.Native(page));
         // Makes page.htm a folder holding a folder named index.htm.
         fs::create_directories(box.Native(page + "/index.htm"));
       },
       false},
  };
  for (const auto& c : cases) {
    testing::Sandbox box;
    box.Write(page, "<p>page</p>");
    box.Write("outside/page.htm", "<p>secret</p>");
    auto file = std::make_shared<OpenFile>();
    file->path = box.Native(page);
    file->file = UniqueFd(open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
    // The descriptor must be open and described, or every case would test nothing.
    ASSERT_EQ(fstat(file->file.get(), &file->info), 0);
    OpenFileCache cache;
    cache.Store("dir/page.htm", file, 0);
    c.make(box);
    std::optional<OpenFileCache::Hit> hit = cache.Find("dir/page.htm", 1);
    EXPECT_EQ(hit.has_value(), c.hit) << c.change;
    if (hit) {
      // A hit hands back the very OpenFile that was stored.
      EXPECT_EQ(hit->file, file) << c.change;
      struct stat now {};
      ASSERT_EQ(stat(box.Native(page).c_str(), &now), 0);
      // The hit's info must match a fresh stat of the name. After an in-place rewrite it reports
      // the current size and time, not those seen at Store.
      EXPECT_EQ(hit->info.st_size, now.st_size) << c.change;
      EXPECT_EQ(hit->info.st_mtim.tv_nsec, now.st_mtim.tv_nsec) << c.change;
    } else {
      // A miss drops the entry as well, leaving the cache empty.
      EXPECT_EQ(cache.size(), 0u) << c.change << ": a stale entry stays";
    }
  }
}

// A lookup in an empty cache misses. A file over kInlineBodyLimit is refused at Store, so it can't
// be found afterwards either.
TEST_F(OpenFileCacheTest, UnknownKeysAndLargeFilesAreNotKept) {
  EXPECT_FALSE(cache_.Find("dir/page.htm", 0));
  box_.Write("WWW/large.png", std::string(kInlineBodyLimit + 1, 'x'));
  cache_.Store("large.png", Open("WWW/large.png"), 0);
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_FALSE(cache_.Find("large.png", 0));
}

// Keys stored at times 0 up to kCapacity-1 all share one OpenFile. Storing one key past capacity
// must drop only the least recently used key and leave the size at kCapacity.
TEST_F(OpenFileCacheTest, KeepsAtMostItsCapacityDroppingTheLeastRecentlyUsed) {
  auto file = Open("WWW/dir/page.htm");
  for (size_t i = 0; i < OpenFileCache::kCapacity; ++i)
    cache_.Store("key" + std::to_string(i), file, int64_t(i));
  ASSERT_TRUE(cache_.Find("key0", 100));  // key1 is now the least recently used
  cache_.Store("one more", file, 101);
  EXPECT_EQ(cache_.size(), OpenFileCache::kCapacity);
  EXPECT_TRUE(cache_.Find("key0", 102));
  EXPECT_FALSE(cache_.Find("key1", 102));
  EXPECT_TRUE(cache_.Find("key2", 102));
  EXPECT_TRUE(cache_.Find("one more", 102));
}

// The weak_ptr sees the OpenFile freed once the cache drops its only reference. At an age of
// exactly kIdleMs the entry stays; at kIdleMs+1 the next Store closes it, leaving "busy" and
// "late".
TEST_F(OpenFileCacheTest, FilesLeftIdleAreClosedAtTheNextStore) {
  std::weak_ptr<OpenFile> idle;
  {
    auto file = Open("WWW/dir/page.htm");
    idle = file;
    // Moved, so once this block ends the cache holds the only reference.
    cache_.Store("idle", std::move(file), 0);
  }
  cache_.Store("busy", Open("WWW/dir/page.htm"), OpenFileCache::kIdleMs);
  EXPECT_FALSE(idle.expired()) << "dropped before it was idle long enough";
  cache_.Store("late", Open("WWW/dir/page.htm"), OpenFileCache::kIdleMs + 1);
  EXPECT_TRUE(idle.expired()) << "an idle file stays open";
  EXPECT_EQ(cache_.size(), 2u);
}

}  // namespace
}  // namespace lanzhou::webserver
