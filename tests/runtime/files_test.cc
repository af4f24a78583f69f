// Files and folders: path conversion, creation, copy, removal, reading and writing, the
// temporary folder and the run directory.
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "runtime/file_stream.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/temporary_folder.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::ScopedEnv;

// GBK 0x81 0x5C: a character whose second byte is a backslash.
const Text kTrailBackslash = "\x81\x5C";
const std::string kTrailBackslashUtf8 = "\xE4\xB9\x97";  // the same character in UTF-8

mode_t ModeOf(const std::string& native) {
  struct stat st;
  EXPECT_EQ(stat(native.c_str(), &st), 0) << native;
  return st.st_mode & 07777;
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(NativePathTest, SeparatorsStepByGbkCharacters) {
  const struct {
    Text in;
    std::string out;
  } cases[] = {
      {"a\\b\\c.htm", "a/b/c.htm"},
      {"a/b\\c", "a/b/c"},
      {"\\\\x\\\\\\y//z", "/x/y/z"},
      {"dir\\", "dir/"},
      {"", ""},
      // The second byte 0x5C belongs to its character; the backslash after it is a separator.
      {kTrailBackslash + "\\" + kTrailBackslash, kTrailBackslashUtf8 + "/" + kTrailBackslashUtf8},
      {"\xD6\xD0\\\\a", "\xE4\xB8\xAD/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.in), c.out) << c.in;
}

TEST(MatchesPatternTest, StarAndQuestionMarkOnly) {
  const struct {
    Text name;
    Text pattern;
    bool matches;
  } cases[] = {
      {"abc", "*.*", true},  // "*.*" takes names without a dot too
      {"a.b.c", "*.*", true},
      {".", "*.*", true},
      {"page[1].htm", "page[1].htm", true},  // "[" is an ordinary character
      {"page1.htm", "page[1].htm", false},
      {"page1.htm", "page[0-9].htm", false},
      {"page[1].htm", "page?1?.htm", true},
      {"a.htm", "*.htm", true},
      {"a.html", "*.htm", false},
      {"A.HTM", "*.htm", false},  // case-sensitive like the file system
      {"abc", "a?c", true},
      {"abbc", "a?c", false},
      {"ac", "a*c", true},
      {"axxbyyc", "a*b*c", true},
      {"axxbyy", "a*b*c", false},
      {"readme", "readme.*", true},
      {kTrailBackslash + ".txt", "?.txt", true},  // "?" takes one two-byte character
      {kTrailBackslash + ".txt", "??.txt", false},
      {"", "*", true},
      {"x", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(CreateFolderTest, OneLevelOnly) {
  Sandbox box;
  Text root = box.Platform();
  EXPECT_TRUE(CreateFolder(root + "\\a"));
  EXPECT_TRUE(fs::is_directory(box.Native("a")));
  EXPECT_FALSE(CreateFolder(root + "\\a"));     // exists already
  EXPECT_FALSE(CreateFolder(root + "\\x\\y"));  // parent missing
  EXPECT_FALSE(box.Exists("x"));
  EXPECT_TRUE(CreateFolder(root + "//a//b/"));  // runs of separators and "/" accepted
  EXPECT_TRUE(fs::is_directory(box.Native("a/b")));
  EXPECT_FALSE(CreateFolder(""));
}

TEST(CopyFileToTest, ReplacesTargetAndKeepsModeBits) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("src.bin", std::string("new\0content", 11));
  box.Write("dst.bin", "an older and longer content");
  chmod(box.Native("src.bin").c_str(), 0640);
  EXPECT_TRUE(CopyFileTo(root + "\\src.bin", root + "\\dst.bin"));
  EXPECT_EQ(box.Read("dst.bin"), std::string("new\0content", 11));
  EXPECT_EQ(ModeOf(box.Native("dst.bin")), 0640u);
  EXPECT_TRUE(CopyFileTo(root + "\\src.bin", root + "\\fresh.bin"));
  EXPECT_EQ(ModeOf(box.Native("fresh.bin")), 0640u);

  // A larger file goes through the kernel copy in more than one piece of the read loop.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>(i);
  box.Write("big", big);
  EXPECT_TRUE(CopyFileTo(root + "\\big", root + "\\big2"));
  EXPECT_EQ(box.Read("big2"), big);
}

TEST(CopyFileToTest, Failures) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("src", "content");
  box.Write("folder/inside", "x");
  box.Write("ro", "kept");
  chmod(box.Native("ro").c_str(), 0444);
  EXPECT_FALSE(CopyFileTo(root + "\\missing", root + "\\t"));
  EXPECT_FALSE(box.Exists("t"));
  EXPECT_FALSE(CopyFileTo(root + "\\src", root + "\\folder"));  // a folder stands there
  EXPECT_FALSE(CopyFileTo(root + "\\folder", root + "\\t"));    // a folder is no file
  EXPECT_FALSE(CopyFileTo(root + "\\src", root + "\\ro"));      // read-only target, even as root
  EXPECT_EQ(box.Read("ro"), "kept");
  EXPECT_FALSE(CopyFileTo(root + "\\src", root + "\\nofolder\\t"));
  // A target that is no regular file is refused without waiting for a reader.
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0644), 0);
  EXPECT_FALSE(CopyFileTo(root + "\\src", root + "\\fifo"));
  // A file copied onto itself is refused rather than truncated.
  EXPECT_FALSE(CopyFileTo(root + "\\src", root + "/src"));
  EXPECT_EQ(box.Read("src"), "content");
}

// Only a regular file standing at the source path is read: a link is not followed (it may
// point at a private file) and a FIFO or device is refused at once instead of waiting.
TEST(CopyFileToTest, SourcesThatAreNoRegularFileAreRefusedWithoutWaiting) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("secret", "private");
  fs::create_symlink(box.Native("secret"), box.Native("link"));
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0644), 0);
  fs::create_directory(box.Native("folder"));
  for (const char* source : {"link", "fifo", "folder"}) {
    EXPECT_FALSE(CopyFileTo(root + "\\" + source, root + "\\copy")) << source;
    EXPECT_FALSE(box.Exists("copy")) << source;
  }
  EXPECT_FALSE(CopyFileTo("/dev/zero", root + "\\copy"));
  EXPECT_FALSE(box.Exists("copy"));
}

TEST(CopyFileToTest, AWritableCopyDropsTheReadOnlyBitOnly) {
  Sandbox box;
  Text root = box.Platform();
  const struct {
    mode_t source;
    CopyMode mode;
    mode_t copy;
  } cases[] = {
      {0444, CopyMode::kKeepAttributes, 0444},
      {0444, CopyMode::kWritableCopy, 0644},
      {0640, CopyMode::kWritableCopy, 0640},
      {0555, CopyMode::kWritableCopy, 0755},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "src" + std::to_string(i), copy = "dst" + std::to_string(i++);
    box.Write(name, "content");
    ASSERT_EQ(chmod(box.Native(name).c_str(), c.source), 0);
    EXPECT_TRUE(CopyFileTo(root + "\\" + name, root + "\\" + copy, c.mode)) << name;
    EXPECT_EQ(ModeOf(box.Native(copy)), c.copy) << name;
    EXPECT_EQ(box.Read(copy), "content");
  }
}

TEST(RemoveFileTest, LeavesReadOnlyFilesAndFolders) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("a", "1");
  box.Write("ro", "2");
  box.Write("dir/x", "3");
  box.Write("target", "4");
  chmod(box.Native("ro").c_str(), 0444);
  fs::create_symlink(box.Native("target"), box.Native("link"));
  EXPECT_TRUE(RemoveFile(root + "\\a"));
  EXPECT_FALSE(box.Exists("a"));
  EXPECT_FALSE(RemoveFile(root + "\\a"));
  EXPECT_FALSE(RemoveFile(root + "\\ro"));  // refused even when running as root
  EXPECT_TRUE(box.Exists("ro"));
  EXPECT_FALSE(RemoveFile(root + "\\dir"));
  EXPECT_TRUE(box.Exists("dir/x"));
  EXPECT_TRUE(RemoveFile(root + "\\link"));  // the link goes, its target stays
  EXPECT_FALSE(fs::is_symlink(box.Native("link")));
  EXPECT_EQ(box.Read("target"), "4");
}

// A name on this platform may hold "*" and "?": the single-path queries take them as they
// are, so "a*.htm" is not taken to exist because "ab.htm" does.
TEST(FileQueriesTest, WildcardCharactersAreOrdinaryInSinglePathQueries) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("ab.htm", "12345");
  box.Write("q?.htm", "xy");
  const struct {
    const char* name;
    bool exists;
    int size;
  } cases[] = {
      {"ab.htm", true, 5},   {"a*.htm", false, -1}, {"*.htm", false, -1},  {"*.*", false, -1},
      {"a?.htm", false, -1}, {"q?.htm", true, 2},   {"qx.htm", false, -1}, {"q*", false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(root + "\\" + c.name), c.exists) << c.name;
    EXPECT_EQ(FileSize(root + "\\" + c.name), c.size) << c.name;
  }
  box.Write("a*.htm", "123");
  EXPECT_TRUE(FileExists(root + "\\a*.htm"));
  EXPECT_EQ(FileSize(root + "\\a*.htm"), 3);
}

// Only a regular file standing at the path itself counts as one: a link is not followed.
TEST(FileQueriesTest, RegularFilesAndRealFolders) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("file", "x");
  fs::create_directory(box.Native("folder"));
  fs::create_symlink(box.Native("file"), box.Native("file-link"));
  fs::create_directory_symlink(box.Native("folder"), box.Native("folder-link"));
  ASSERT_EQ(mkfifo(box.Native("fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    bool regular;
    bool folder;
  } cases[] = {
      {"file", true, false},         {"folder", false, true}, {"file-link", false, false},
      {"folder-link", false, false}, {"fifo", false, false},  {"missing", false, false},
      {"folder\\", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRegularFile(root + "\\" + c.name), c.regular) << c.name;
    EXPECT_EQ(IsRealFolder(root + "\\" + c.name), c.folder) << c.name;
  }
  EXPECT_FALSE(IsRegularFile("/dev/null"));
}

// A native path holding "\\" would name another folder once in platform form; one whose name
// has no GBK form would come back as another name.
TEST(PlatformPathTest, WhichNativePathsCarryOver) {
  const struct {
    const char* native;
    bool carries;
  } cases[] = {
      {"/tmp/out", true},
      {"/tmp/x[2].y/n.txt.d", true},
      {"/tmp/\xe7\xbc\x93\xe5\xad\x98", true},  // 缓存
      {"/tmp/o\\x", false},
      {"/tmp/o\\", false},
      {"/tmp/\xf0\x9f\x98\x80", false},  // no GBK form
  };
  for (const auto& c : cases) EXPECT_EQ(CarriesAsPlatformPath(c.native), c.carries) << c.native;
  EXPECT_TRUE(ExecutableFolderIsUsable());  // the build folder of the tests
}

TEST(FileQueriesTest, ExistsSizeAndAttributes) {
  Sandbox box;
  Text root = box.Platform();
  box.Write("page.htm", "12345");
  box.Write(".hidden", "");
  box.Write("ro.txt", "x");
  chmod(box.Native("ro.txt").c_str(), 0444);
  fs::create_directory(box.Native("folder"));

  EXPECT_TRUE(FileExists(root + "\\page.htm"));
  EXPECT_TRUE(FileExists(root + "\\folder"));
  EXPECT_FALSE(FileExists(root + "\\folder\\"));  // a trailing separator names no entry
  EXPECT_FALSE(FileExists(root + "\\missing"));
  EXPECT_FALSE(FileExists(root + "\\missing\\*.*"));

  EXPECT_EQ(FileSize(root + "\\page.htm"), 5);
  EXPECT_EQ(FileSize(root + "\\folder"), 0);
  EXPECT_EQ(FileSize(root + "\\missing"), -1);

  EXPECT_EQ(FileAttributes(root + "\\page.htm"), kAttrArchive);
  EXPECT_EQ(FileAttributes(root + "\\.hidden"), kAttrArchive | kAttrHidden);
  EXPECT_EQ(FileAttributes(root + "\\ro.txt"), kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(FileAttributes(root + "\\folder"), kAttrFolder);
  EXPECT_EQ(FileAttributes(root + "\\folder\\"), kAttrFolder);
  fs::create_directory(box.Native(".cfg"));
  EXPECT_EQ(FileAttributes(root + "\\.cfg\\"), kAttrFolder | kAttrHidden);
  EXPECT_EQ(FileAttributes(root + "\\folder\\."), kAttrFolder);
  EXPECT_EQ(FileAttributes(root + "\\missing"), -1);
}

// Sizes past 2 GiB and 4 GiB come whole (sparse files: nothing is written).
TEST(FileQueriesTest, SizesPastTwoAndFourGiB) {
  Sandbox box;
  for (const std::uintmax_t size : {std::uintmax_t{2362232012}, std::uintmax_t{4294967301}}) {
    box.Write("big.bin", "");
    fs::resize_file(box.Native("big.bin"), size);
    EXPECT_EQ(FileSize(box.Platform() + "\\big.bin"), static_cast<std::int64_t>(size));
  }
}

TEST(FileBytesTest, ReadWriteCreateAndTruncate) {
  Sandbox box;
  Text root = box.Platform();
  EXPECT_TRUE(ReadFileBytes(root + "\\missing").empty());
  EXPECT_TRUE(ReadFileBytes(root).empty());  // a folder has no content
  Bytes data = B(std::string("a\0b\r\n\xFF", 6));
  EXPECT_TRUE(WriteFileBytes(root + "\\f.bin", data));
  EXPECT_EQ(ReadFileBytes(root + "\\f.bin"), data);
  EXPECT_TRUE(WriteFileBytes(root + "\\f.bin", B("z")));
  EXPECT_EQ(box.Read("f.bin"), "z");  // truncated, not overwritten in place
  EXPECT_TRUE(WriteFileBytes(root + "\\f.bin", Bytes()));
  EXPECT_EQ(box.Read("f.bin"), "");
  EXPECT_TRUE(box.Exists("f.bin"));
  EXPECT_FALSE(WriteFileBytes(root + "\\nofolder\\f.bin", data));
  box.Write("ro", "kept");
  chmod(box.Native("ro").c_str(), 0444);
  EXPECT_FALSE(WriteFileBytes(root + "\\ro", data));
  EXPECT_EQ(box.Read("ro"), "kept");
}

// A limit on the size of the files this process writes, for one scope: writes past it fail,
// as on a full disk. The signal that would end the process there is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  sighandler_t handler_ = SIG_DFL;
};

// Every writer of whole files, new or replacing an earlier one: a file that could not be
// written whole is removed, never left in part, and the same write without the limit ends
// whole.
TEST(PartialFilesTest, AFileThatCouldNotBeWrittenWholeIsRemoved) {
  Sandbox box;
  const Text root = box.Platform();
  const std::string big(256 << 10, 'b');
  box.Write("big.bin", big);
  const auto copy = [&](const Text& target) { return CopyFileTo(root + "\\big.bin", target); };
  const auto bytes = [&](const Text& target) { return WriteFileBytes(target, B(big)); };
  const auto pieces = [&](const Text& target) {
    FileWriter writer(target);
    bool written = true;
    for (size_t at = 0; written && at < big.size(); at += 64 << 10)
      written = writer.Write({reinterpret_cast<const std::uint8_t*>(big.data()) + at, 64 << 10});
    return writer.Close() && written;
  };
  const struct {
    const char* what;
    const char* target;
    std::function<bool(const Text&)> write;
  } cases[] = {
      {"a copy", "copy.bin", copy},
      {"a copy over an earlier file", "old.bin", copy},
      {"whole bytes", "bytes.bin", bytes},
      {"whole bytes over an earlier file", "old.bin", bytes},
      {"a file written in pieces", "pieces.bin", pieces},
      {"pieces over an earlier file", "old.bin", pieces},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box.Write("old.bin", "an earlier file");
    const Text target = root + "\\" + c.target;
    bool written = true;
    {
      FileSizeLimit limit(100 << 10);
      written = c.write(target);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(box.Exists(c.target)) << "never left in part";
    EXPECT_TRUE(c.write(target));
    EXPECT_TRUE(box.Read(c.target) == big) << "whole";
  }
}

TEST(FileBytesTest, GbkNameWithBackslashSecondByteRoundTrips) {
  Sandbox box;
  Text folder = box.Platform() + "\\" + kTrailBackslash;
  Text file = folder + "\\" + kTrailBackslash + ".txt";
  ASSERT_TRUE(CreateFolder(folder));
  ASSERT_TRUE(WriteFileBytes(file, B("gbk")));
  // On disk the names are UTF-8, one folder level deep.
  EXPECT_EQ(box.Read(kTrailBackslashUtf8 + "/" + kTrailBackslashUtf8 + ".txt"), "gbk");
  EXPECT_EQ(ReadFileBytes(file), B("gbk"));
  FileSearch search;
  EXPECT_EQ(FindFileEntry(folder + "\\*.txt", kFilterFiles, search), kTrailBackslash + ".txt");
  EXPECT_TRUE(CopyFileTo(file, folder + "\\copy"));
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_TRUE(DeleteFolder(folder));
  EXPECT_FALSE(box.Exists(kTrailBackslashUtf8));
}

TEST(DeleteFolderTest, RemovesTreeWithHiddenEntries) {
  Sandbox box;
  box.Write("t/a.htm", "1");
  box.Write("t/.hidden", "2");
  box.Write("t/sub/.h/deep", "3");
  fs::create_directories(box.Native("t/empty"));
  EXPECT_TRUE(DeleteFolder("  " + box.Platform() + "\\t\\"));  // leading spaces skipped
  EXPECT_FALSE(box.Exists("t"));
  EXPECT_FALSE(DeleteFolder(box.Platform() + "\\t"));  // nothing there any more
}

TEST(DeleteFolderTest, KeepsReadOnlyFileAndItsFolders) {
  Sandbox box;
  box.Write("t/a/b/ro.txt", "kept");
  box.Write("t/a/b/other", "x");
  box.Write("t/a/sibling", "x");
  box.Write("t/c/x", "x");
  chmod(box.Native("t/a/b/ro.txt").c_str(), 0444);
  EXPECT_FALSE(DeleteFolder(box.Platform() + "\\t"));
  EXPECT_EQ(box.Read("t/a/b/ro.txt"), "kept");
  EXPECT_FALSE(box.Exists("t/a/b/other"));
  EXPECT_FALSE(box.Exists("t/a/sibling"));
  EXPECT_FALSE(box.Exists("t/c"));
}

TEST(DeleteFolderTest, NeverFollowsLinksOutOfTheTree) {
  Sandbox box;
  box.Write("outside/keep", "x");
  box.Write("t/file", "x");
  fs::create_directory_symlink(box.Native("outside"), box.Native("t/link"));
  fs::create_directory_symlink(box.Native("outside"), box.Native("alias"));
  EXPECT_TRUE(DeleteFolder(box.Platform() + "\\t"));
  EXPECT_EQ(box.Read("outside/keep"), "x");
  // A link given as the folder itself is neither followed nor removed.
  EXPECT_FALSE(DeleteFolder(box.Platform() + "\\alias"));
  EXPECT_TRUE(fs::is_symlink(box.Native("alias")));
  EXPECT_EQ(box.Read("outside/keep"), "x");
}

TEST(DeleteFolderTest, RefusesDrivesAndHome) {
  Sandbox box;
  box.Write("home/keep", "x");
  const Text home = box.Platform() + "\\home";
  ScopedEnv env("HOME", box.Native("home").c_str());
  for (const Text& path : {Text(""), Text("   "), Text("C:"), Text("c:"), Text("C:\\"), Text("C:/"),
                           home, home + "\\", home + "\\.\\", home + "\\..\\home"}) {
    EXPECT_FALSE(DeleteFolder(path)) << path;
  }
  EXPECT_EQ(box.Read("home/keep"), "x");
}

// The file-system root is tried inside a chroot of a scratch folder, so that a fault can only
// empty the scratch folder. The user's home comes from the password database there.
TEST(DeleteFolderTest, RefusesFileSystemRootAndPasswdHome) {
  if (geteuid() != 0) GTEST_SKIP() << "chroot needs root";
  Sandbox box;
  box.Write("keep", "x");
  box.Write("ph/keep", "x");
  box.Write("etc/passwd", "root:x:0:0:root:/ph:/bin/sh\n");
  box.Write("etc/nsswitch.conf", "passwd: files\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chroot(box.path().c_str()) != 0 || chdir("/") != 0) _exit(100);
    unsetenv("HOME");
    int failures = 0;
    for (const char* path : {"\\", "/", "//", "\\\\", "/./", "\\.", "/ph/..", "/ph", "\\ph\\"}) {
      if (DeleteFolder(path)) ++failures;
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(box.Read("keep"), "x");
  EXPECT_EQ(box.Read("ph/keep"), "x");
}

TEST(SpecialFolderTest, TemporaryFolderEndsInBackslash) {
  Sandbox box;
  {
    ScopedEnv tmp("TMP", "/some/tmp");
    ScopedEnv temp("TEMP", "/other");
    EXPECT_EQ(SpecialFolder(11), "\\some\\tmp\\");
  }
  {
    ScopedEnv tmp("TMP", nullptr);
    ScopedEnv temp("TEMP", "/other/");
    EXPECT_EQ(SpecialFolder(11), "\\other\\");
  }
  {
    ScopedEnv tmp("TMP", nullptr);
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", box.Native("cache").c_str());
    EXPECT_EQ(SpecialFolder(11), box.Platform() + "\\cache\\lanzhou\\Temp\\");
    EXPECT_TRUE(fs::is_directory(box.Native("cache/lanzhou/Temp")));
  }
  {
    ScopedEnv tmp("TMP", nullptr);
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv home("HOME", box.Native("home").c_str());
    EXPECT_EQ(SpecialFolder(11), box.Platform() + "\\home\\.cache\\lanzhou\\Temp\\");
  }
  {
    ScopedEnv tmp("TMP", ("/t/" + kTrailBackslashUtf8).c_str());
    EXPECT_EQ(SpecialFolder(11), "\\t\\" + kTrailBackslash + "\\");
  }
  EXPECT_EQ(SpecialFolder(5), "");
}

TEST(RunDirectoryTest, ExecutableFolderInPlatformForm) {
  std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
  Text expected = GbkFromUtf8(exe);
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(RunDirectory(), expected);
  SetRunDirectory("/x//y/");
  EXPECT_EQ(RunDirectory(), "\\x\\y");
  SetRunDirectory(expected);
  EXPECT_EQ(RunDirectory(), expected);
}

}  // namespace
}  // namespace lanzhou
