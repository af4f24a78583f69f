// The finished capture taking the site folder's place: renamed where it can be, copied where
// it cannot, and at every moment the previous site folder whole or the new one whole.
#include "capture/site_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/background_deletion.h"
#include "runtime/native_path.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::Sandbox;
using Tree = testing::FileTree;

const Tree kCapture = {{"index.htm", "home"}, {"a/p.htm", "page"}, {"a/b/c.gif", "gif"}};
const Tree kPrevious = {{"old.htm", "an earlier site"}, {"old/deep.htm", "deep"}};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The id of a process that has ended: a child of ours, reaped.
int EndedProcessId() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The names in `folder` other than "run" contents we expect: what a transfer left beside.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A run directory with a capture folder "site" and, unless told otherwise, a previous site
// folder "WWW".
class SiteTransferTest : public ::testing::Test {
 protected:
  void WriteTree(const std::string& root, const Tree& tree) {
    for (const auto& [relative, content] : tree) box.Write(root + "/" + relative, content);
  }
  SiteTransfer Transfer(TransferMethod method = TransferMethod::kMoveWherePossible) {
    return {Capture(), Site(), &stop, method};
  }
  Text Capture() const { return box.Platform() + "\\run\\site"; }
  Text Site() const { return box.Platform() + "\\run\\WWW"; }

 public:
  Sandbox box;
  std::atomic<bool> stop{false};
};

// Same file system: the capture folder is renamed into place (its files keep their inodes);
// forced copy: the bytes are copied. Either way the same tree, no capture folder, nothing
// beside, with or without a previous copy.
TEST_F(SiteTransferTest, PlacesTheTreeWholeByRenameOrByCopy) {
  const struct {
    const char* what;
    TransferMethod method;
    bool previous;
    bool renamed;
  } cases[] = {
      {"rename over a previous copy", TransferMethod::kMoveWherePossible, true, true},
      {"rename with no previous copy", TransferMethod::kMoveWherePossible, false, true},
      {"copy over a previous copy", TransferMethod::kCopy, true, false},
      {"copy with no previous copy", TransferMethod::kCopy, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(box.Native("run"));
    WriteTree("run/site", kCapture);
    if (c.previous) WriteTree("run/WWW", kPrevious);
    const ino_t before = InodeOf(box.Native("run/site/a/p.htm"));
    EXPECT_EQ(TransferCaptureToSite(Transfer(c.method)), TransferOutcome::kPlaced);
    EXPECT_EQ(FilesBelow(box.Native("run/WWW")), kCapture);
    EXPECT_EQ(InodeOf(box.Native("run/WWW/a/p.htm")) == before, c.renamed);
    WaitForBackgroundDeletions();  // the previous copy goes in the background
    EXPECT_EQ(Entries(box.Native("run")), std::vector<std::string>{"WWW"});
  }
}

// Transfers one after the other, each previous copy deleted in the background: a later
// transfer waits for the earlier deletion (it would otherwise sweep the same folder, under the
// same name, as a leftover), and each leaves the new copy whole.
TEST_F(SiteTransferTest, BackToBackTransfersEachLeaveTheirCopyWhole) {
  Tree large;
  for (int i = 0; i < 400; ++i) large["d" + std::to_string(i % 8) + "/" + std::to_string(i)] = "x";
  WriteTree("run/WWW", large);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Tree capture = round % 2 == 0 ? kCapture : large;
    WriteTree("run/site", capture);
    EXPECT_EQ(TransferCaptureToSite(Transfer()), TransferOutcome::kPlaced);
    EXPECT_EQ(FilesBelow(box.Native("run/WWW")), capture);
  }
  WaitForBackgroundDeletions();
  EXPECT_EQ(Entries(box.Native("run")), std::vector<std::string>{"WWW"});
}

// A capture folder on another file system than the site folder (a tmpfs) cannot be renamed
// there: its files are copied, and it goes after the copy.
TEST_F(SiteTransferTest, AnotherFileSystemIsCopied) {
  struct statfs shm {
  }, here{};
  if (statfs("/dev/shm", &shm) != 0 || statfs(box.path().c_str(), &here) != 0) {
    GTEST_SKIP() << "no /dev/shm";
  }
  struct stat a {
  }, b{};
  stat("/dev/shm", &a);
  stat(box.path().c_str(), &b);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the sandbox's file system";
  std::string other = "/dev/shm/site-transfer-XXXXXX";
  ASSERT_NE(mkdtemp(other.data()), nullptr);
  for (const auto& [relative, content] : kCapture) {
    fs::create_directories(fs::path(other + "/site/" + relative).parent_path());
    std::ofstream(other + "/site/" + relative) << content;
  }
  WriteTree("run/WWW", kPrevious);
  SiteTransfer transfer = Transfer();
  transfer.capture = PlatformPath(other + "/site");
  EXPECT_EQ(TransferCaptureToSite(transfer), TransferOutcome::kPlaced);
  EXPECT_EQ(FilesBelow(box.Native("run/WWW")), kCapture);
  EXPECT_FALSE(fs::exists(other + "/site"));
  WaitForBackgroundDeletions();
  EXPECT_EQ(Entries(box.Native("run")), std::vector<std::string>{"WWW"});
  fs::remove_all(other);
}

// Whatever fails on the way, the previous site folder stays whole, the capture folder stays
// whole, and nothing is left beside them.
TEST_F(SiteTransferTest, AFailureLeavesThePreviousCopyWhole) {
  const struct {
    const char* what;
    std::function<void(SiteTransferTest&)> spoil;
    TransferOutcome outcome;
  } cases[] = {
      {"a file that cannot be copied, part-way through",
       [](SiteTransferTest& t) { mkfifo(t.box.Native("run/site/a/b/pipe").c_str(), 0644); },
       TransferOutcome::kNotPlaced},
      {"the stop asked", [](SiteTransferTest& t) { t.stop = true; }, TransferOutcome::kStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(box.Native("run"));
    stop = false;
    WriteTree("run/site", kCapture);
    WriteTree("run/WWW", kPrevious);
    c.spoil(*this);
    EXPECT_EQ(TransferCaptureToSite(Transfer(TransferMethod::kCopy)), c.outcome);
    EXPECT_EQ(FilesBelow(box.Native("run/WWW")), kPrevious);
    for (const auto& [relative, content] : kCapture) {
      EXPECT_EQ(box.Read("run/site/" + relative), content);
    }
    EXPECT_EQ(Entries(box.Native("run")), (std::vector<std::string>{"WWW", "site"}));
  }
}

// A link where the site folder goes (to a private folder, or to nowhere) or a file is refused:
// it is not followed, not removed, and the capture folder stays.
TEST_F(SiteTransferTest, ALinkOrFileAtTheSiteFolderIsRefused) {
  box.Write("private/diary.htm", "private");
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a link to a private folder",
       [&](const fs::path& at) { fs::create_directory_symlink(box.Native("private"), at); }},
      {"a link that leads nowhere",
       [&](const fs::path& at) { fs::create_symlink(box.Native("nowhere"), at); }},
      {"a file", [](const fs::path& at) { std::ofstream(at) << "a file"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(box.Native("run"));
    WriteTree("run/site", kCapture);
    c.make(box.Native("run/WWW"));
    for (TransferMethod method : {TransferMethod::kMoveWherePossible, TransferMethod::kCopy}) {
      EXPECT_EQ(TransferCaptureToSite(Transfer(method)), TransferOutcome::kSiteRefused);
      EXPECT_TRUE(fs::exists(fs::symlink_status(box.Native("run/WWW"))));
      EXPECT_EQ(FilesBelow(box.Native("private")), (Tree{{"diary.htm", "private"}}));
      EXPECT_FALSE(box.Exists("nowhere"));
      EXPECT_EQ(FilesBelow(box.Native("run/site")), kCapture);
    }
  }
}

// What a transfer cut off by the end of its process left is cleared at the next: its new tree
// goes, a previous copy that had stepped aside comes back. A live process's folders, and
// entries of those names that are no folders of ours, stay.
TEST_F(SiteTransferTest, TheSweepClearsOnlyAbandonedFoldersOfItsOwnNames) {
  const int ended = EndedProcessId();
  const int alive = getppid();
  const std::string dead_new = "run/WWW~lanzhou-new-" + std::to_string(ended);
  const std::string dead_old = "run/WWW~lanzhou-old-" + std::to_string(ended);
  const std::string own_new = "run/WWW~lanzhou-new-" + std::to_string(getpid());
  const std::string live_new = "run/WWW~lanzhou-new-" + std::to_string(alive);
  box.Write("private/diary.htm", "private");

  WriteTree(dead_new, {{"half.htm", "half"}});
  WriteTree(own_new, {{"half.htm", "half"}});
  WriteTree(dead_old, kPrevious);
  WriteTree(live_new, {{"busy.htm", "another run's"}});
  WriteTree("run/WWW~lanzhou-new-x", {{"n.htm", "not a number"}});
  WriteTree("run/WWWother", {{"o.htm", "not ours"}});
  fs::create_directory_symlink(box.Native("private"),
                               box.Native("run/WWW~lanzhou-new-" + std::to_string(ended + 1)));
  SweepTransferLeftovers(Site());

  EXPECT_FALSE(box.Exists(dead_new));
  EXPECT_FALSE(box.Exists(own_new));
  EXPECT_FALSE(box.Exists(dead_old));
  EXPECT_EQ(FilesBelow(box.Native("run/WWW")), kPrevious) << "the previous copy is put back";
  EXPECT_EQ(box.Read(live_new + "/busy.htm"), "another run's");
  EXPECT_EQ(box.Read("run/WWW~lanzhou-new-x/n.htm"), "not a number");
  EXPECT_EQ(box.Read("run/WWWother/o.htm"), "not ours");
  EXPECT_EQ(FilesBelow(box.Native("private")), (Tree{{"diary.htm", "private"}}));
  EXPECT_TRUE(fs::is_symlink(box.Native("run/WWW~lanzhou-new-" + std::to_string(ended + 1))));

  // With a site folder in place, an old copy left aside is removed instead.
  WriteTree(dead_old, {{"older.htm", "older"}});
  SweepTransferLeftovers(Site());
  EXPECT_FALSE(box.Exists(dead_old));
  EXPECT_EQ(FilesBelow(box.Native("run/WWW")), kPrevious);
}

}  // namespace
}  // namespace lanzhou
