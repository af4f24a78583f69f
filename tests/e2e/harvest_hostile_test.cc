// lanzhou-harvest under hostile and unlucky conditions: a cache copied from elsewhere that
// holds links, FIFOs and read-only files, output folders with awkward names, a dumper that
// cannot run, a full disk, signals, a closed standard output and a second run at the same
// time. Each case checks the exit status and message, that nothing outside the output folder
// changed, and that no secret byte reached it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/embedded_files.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"
#include "tests/support/wait_until.h"

extern char** environ;

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::ReadFile;
using testing::Sandbox;
using testing::TestServer;
using testing::WaitUntil;
using Tree = testing::FileTree;

const std::string kSecret = "SECRET-KEY-0123456789";

// Every entry below `root` that is not below `skip`, by relative path: a regular file's
// content, or what kind of entry it is. Links are not followed and FIFOs are not opened.
Tree EntriesBelow(const fs::path& root, const fs::path& skip = {}) {
  Tree tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!skip.empty() && it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = fs::relative(it->path(), root).string();
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      tree[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(st)) {
      tree[name] = ReadFile(it->path());
    } else if (fs::is_directory(st)) {
      tree[name] = "folder";
    } else {
      tree[name] = "other";
    }
  }
  return tree;
}

// lanzhou-harvest started as a child, with standard output and error going to a file (or to
// the given descriptor), so that the test can signal it while it runs.
class HarvestProcess {
 public:
  HarvestProcess(const std::vector<std::string>& arguments, const std::string& output_file,
                 int stdout_fd = -1) {
    std::vector<std::string> argv = {HARVEST_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (stdout_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    } else {
      posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~HarvestProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int pid() const { return pid_; }
  // The exit status (128 + the signal when a signal ended it).
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// A small tmpfs mounted at a folder for one test, where the machine allows it.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& folder, const std::string& options, unsigned long flags = 0)
      : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

class HarvestHostileTest : public ::testing::Test {
 protected:
  HarvestHostileTest() : host(server.host()), cache(sandbox.Native("cache")) {
    sandbox.Write("secret.key", kSecret);
    sandbox.Write("beside/notes.htm", "the user's own file beside the output folder");
  }

  UrlCacheWriter& Writer() {
    if (!writer) {
      CacheStatus status;
      writer = UrlCacheWriter::Open(cache, &status);
      EXPECT_TRUE(writer) << status.message;
    }
    return *writer;
  }
  StoredEntry Add(const std::string& address, const std::string& body) {
    CachedResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = body;
    StoredEntry stored;
    CacheStatus status = Writer().AddUrl(address, response, &stored);
    EXPECT_TRUE(status.ok()) << status.message;
    return stored;
  }
  void CloseCache() { writer.reset(); }  // releases the cache lock

  std::vector<std::string> Arguments(const std::string& out,
                                     const std::string& address = "") const {
    return {"--cache",   cache.string(),
            "--address", address.empty() ? "http://" + host + "/" : address,
            "--out",     out};
  }
  // Runs to the end; `text` gets standard output and error.
  int Run(const std::vector<std::string>& arguments, std::string& text) {
    const std::string log = sandbox.Native("harvest.log");
    HarvestProcess harvest(arguments, log);
    int status = harvest.Wait();
    text = ReadFile(log);
    return status;
  }
  // Everything the sandbox holds outside `out` and outside the test's own log.
  Tree Outside(const std::string& out) {
    Tree tree = EntriesBelow(sandbox.path(), out);
    tree.erase("harvest.log");
    tree.erase("harvest2.log");
    return tree;
  }

  Sandbox sandbox;
  TestServer server;
  std::string host;
  fs::path cache;
  std::unique_ptr<UrlCacheWriter> writer;
};

// Item: name repairs and separators. An output folder whose own name holds "[2]." or ".txt"
// keeps its name; one whose path holds "\" is refused before anything is made.
TEST_F(HarvestHostileTest, OutputFolderNamesAreTakenAsTheyAre) {
  const std::string h = "http://" + host;
  Add(h + "/", "home");
  Add(h + "/a/page[2].htm", "page");
  Add(h + "/notes.txt", "notes");
  CloseCache();
  const Tree site = {{"index.htm", "home"}, {"a/page.htm", "page"}, {"notes.htm", "notes"}};
  const struct {
    std::string out;
    int status;
    std::string message;
  } cases[] = {
      {"site[2].bak", 0, ""},
      {"x[2].y", 0, ""},
      {"n.txt.d", 0, ""},
      {"o\\x", 1, "folder separator"},
      {"p/q\\r", 1, "folder separator"},
  };
  sandbox.Write("o/x/WWW/kept.htm", "the folder that o\\x would have named");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = sandbox.Native(c.out);
    const Tree before = Outside(out);
    std::string text;
    EXPECT_EQ(Run(Arguments(out), text), c.status) << text;
    EXPECT_EQ(Outside(out), before);
    if (c.status == 0) {
      EXPECT_EQ(FilesBelow(out + "/WWW"), site);
      EXPECT_EQ(EntriesBelow(out).size(), 1 + site.size() + 1 + 1 + 2)
          << "WWW, its files, a, the address map and the two report files";
      EXPECT_TRUE(fs::is_regular_file(out + "/WWW.map"));
    } else {
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
      EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
    }
  }
  EXPECT_EQ(sandbox.Read("o/x/WWW/kept.htm"), "the folder that o\\x would have named");
}

// Item: only regular files of the cache are read. Cached files replaced by a link to a secret,
// a link to a device, a FIFO and a folder, and a sub-folder replaced by a link to a folder of
// secrets: the run ends, no secret byte reaches the output folder, the other pages arrive.
TEST_F(HarvestHostileTest, LinksFifosAndDevicesInTheCacheAreNotRead) {
  const std::string h = "http://" + host;
  Add(h + "/", "home");
  const StoredEntry link = Add(h + "/key.htm", "was a page");
  const StoredEntry fifo = Add(h + "/fifo.htm", "was a page");
  const StoredEntry device = Add(h + "/zero.htm", "was a page");
  const StoredEntry folder = Add(h + "/dir.htm", "was a page");
  CloseCache();
  fs::remove(link.path);
  fs::create_symlink(sandbox.Native("secret.key"), link.path);
  fs::remove(fifo.path);
  ASSERT_EQ(mkfifo(fifo.path.c_str(), 0644), 0);
  fs::remove(device.path);
  fs::create_symlink("/dev/zero", device.path);
  fs::remove(folder.path);
  fs::create_directory(folder.path);
  sandbox.Write("secrets/index[1].htm", kSecret);
  fs::create_directory_symlink(sandbox.Native("secrets"), cache / "ZZLINK00");

  const std::string out = sandbox.Native("out");
  const Tree before = Outside(out);
  std::string text;
  EXPECT_EQ(Run(Arguments(out), text), 0) << text;
  EXPECT_EQ(FilesBelow(out + "/WWW"), (Tree{{"index.htm", "home"}}));
  for (const auto& [name, content] : EntriesBelow(out))
    EXPECT_EQ(content.find("SECRET"), std::string::npos) << name;
  EXPECT_EQ(Outside(out), before);
}

// Item: a listing that did not come. A dumper that cannot run (one that is no program, or an
// output folder on a noexec mount) keeps the site folder as it was and ends with an error; so
// does an address whose host cannot be a folder of its own, before anything is touched.
TEST_F(HarvestHostileTest, ADumperThatCannotRunChangesNothing) {
  Add("http://" + host + "/", "home");
  CloseCache();
  TmpfsMount noexec(sandbox.Native("noexec"), "size=16m", MS_NOEXEC);
  const struct {
    std::string what;
    std::string out;
    std::function<void(const std::string& out)> prepare;
  } cases[] = {
      {"a dumper that is no program", sandbox.Native("out1"),
       [](const std::string& out) {
         std::ofstream(out + "/pasco.exe") << "not a program";
         fs::permissions(out + "/pasco.exe", fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"an output folder on a noexec mount", sandbox.Native("noexec"), [](const std::string&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.out == sandbox.Native("noexec") && !noexec.mounted()) {
      std::cout << "[ SKIPPED  ] no tmpfs can be mounted here: " << c.what << "\n";
      continue;
    }
    fs::create_directories(c.out + "/WWW");
    std::ofstream(c.out + "/WWW/old.htm") << "an earlier site";
    c.prepare(c.out);
    const Tree out_before = EntriesBelow(c.out);
    const Tree before = Outside(c.out);
    std::string text;
    EXPECT_EQ(Run(Arguments(c.out), text), 1) << text;
    EXPECT_NE(text.find("无法列出浏览器缓存"), std::string::npos) << text;
    EXPECT_NE(text.find("the browser cache could not be listed"), std::string::npos) << text;
    EXPECT_EQ(text.find("恭喜"), std::string::npos) << text;
    EXPECT_EQ(EntriesBelow(c.out), out_before) << "the helpers this run wrote are gone";
    EXPECT_EQ(Outside(c.out), before);
  }
}

TEST_F(HarvestHostileTest, HostsThatCannotBeAFolderAreRefusedBeforeAnything) {
  Add("http://www/", "the site of the host www");
  CloseCache();
  for (const std::string address :
       {"http://../", "http://./", "http://..", "http://a\\..\\..\\b/"}) {
    SCOPED_TRACE(address);
    const std::string out = sandbox.Native("out");
    const Tree before = Outside(out);
    std::string text;
    EXPECT_EQ(Run(Arguments(out, address), text), 1) << text;
    EXPECT_NE(text.find("names no host"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Outside(out), before);
  }
  // "www" is a host of its own (the address is taken in lower case): its site folder is "WWW".
  std::string text;
  EXPECT_EQ(Run(Arguments(sandbox.Native("out"), "http://WWW/"), text), 0) << text;
  EXPECT_EQ(FilesBelow(sandbox.Native("out/WWW")),
            (Tree{{"index.htm", "the site of the host www"}}));
}

// Item: the capture folder is the run's own. A symbolic link beside the run with the capture
// folder's name, pointing at a private folder, is refused with a message: nothing is written
// into the private folder, none of its files reaches the site folder, the link and the
// previous site folder stay.
TEST_F(HarvestHostileTest, ALinkWhereTheCaptureFolderGoesIsRefused) {
  Add("http://" + host + "/", "home");
  Add("http://" + host + "/diary.htm", "the site's diary page");
  CloseCache();
  sandbox.Write("private/diary.htm", kSecret);
  const std::string out = sandbox.Native("out");
  sandbox.Write("out/WWW/old.htm", "an earlier site");
  fs::create_directory_symlink(sandbox.Native("private"), out + "/" + host);
  const Tree out_before = EntriesBelow(out);
  const Tree before = Outside(out);
  std::string text;
  EXPECT_EQ(Run(Arguments(out), text), 1) << text;
  EXPECT_NE(text.find("保存目录无法使用"), std::string::npos) << text;
  EXPECT_NE(text.find("is a symbolic link, a file or cannot be made"), std::string::npos) << text;
  EXPECT_EQ(text.find("恭喜"), std::string::npos) << text;
  EXPECT_EQ(EntriesBelow(out), out_before) << "the helpers this run wrote are gone";
  EXPECT_EQ(Outside(out), before) << "the private folder is untouched";
}

// Item: stored headers without "Content-Length: " (here written in lower case). Each site's
// page comes from its own listed sub-folder, although another site's file of the same name
// lies in another sub-folder.
TEST_F(HarvestHostileTest, PagesWithoutAStoredLengthComeFromTheirOwnSubFolder) {
  const StoredEntry own = Add("http://" + host + "/", "this site's home page");
  const StoredEntry other = Add("http://other.example/", "another site's home");
  CloseCache();
  ASSERT_EQ(own.file_name, "index[1].htm");
  ASSERT_NE(own.folder, other.folder);
  // Both cache files carry one name, in their two sub-folders.
  fs::rename(other.path, other.path.parent_path() / "index[1].htm");
  std::string index = ReadFile(cache / "index.dat");
  for (const std::string& from : {other.file_name, std::string("Content-Length: ")}) {
    const std::string to = from == other.file_name ? "index[1].htm" : "content-length: ";
    ASSERT_EQ(from.size(), to.size());
    for (size_t at = index.find(from); at != std::string::npos; at = index.find(from, at))
      index.replace(at, from.size(), to);
  }
  std::ofstream(cache / "index.dat", std::ios::binary) << index;

  const Tree before = Outside(sandbox.Native("out"));
  std::string text;
  EXPECT_EQ(Run(Arguments(sandbox.Native("out")), text), 0) << text;
  EXPECT_EQ(Outside(sandbox.Native("out")), before);
  EXPECT_EQ(FilesBelow(sandbox.Native("out/WWW")),
            (Tree{{"index.htm", "this site's home page"},
                  {"other.example/index.htm", "another site's home"}}));
}

// Item: a cache of read-only files. The copies are the run's own: the capture folder goes
// after the copy, and the next run replaces the whole site folder, leaving nothing stale.
TEST_F(HarvestHostileTest, AReadOnlyCacheLeavesNothingBehind) {
  const std::string h = "http://" + host;
  Add(h + "/", "home");
  Add(h + "/img/logo.gif", "GIF89a");
  Add(h + "/old.htm", "a page the next cache no longer has");
  CloseCache();
  auto make_read_only = [&] {
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
      if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_read);
    }
  };
  make_read_only();
  const std::string out = sandbox.Native("out");
  const Tree before = Outside(out);
  std::string text;
  ASSERT_EQ(Run(Arguments(out), text), 0) << text;
  EXPECT_EQ(Outside(out), before) << "the cache is only read";
  EXPECT_EQ(FilesBelow(out + "/WWW"), (Tree{{"index.htm", "home"},
                                            {"img/logo.gif", "GIF89a"},
                                            {"old.htm", "a page the next cache no longer has"}}));
  EXPECT_FALSE(fs::exists(out + "/" + host)) << "the capture folder goes after the copy";

  fs::remove_all(cache);
  Add(h + "/", "new home");
  CloseCache();
  make_read_only();
  ASSERT_EQ(Run(Arguments(out), text), 0) << text;
  EXPECT_EQ(FilesBelow(out + "/WWW"), (Tree{{"index.htm", "new home"}}));
  EXPECT_FALSE(fs::exists(out + "/" + host));
  struct stat st {};
  ASSERT_EQ(stat((out + "/WWW/index.htm").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

// Item: a second run into the same output folder while one is running is refused; the first
// one, held in the middle of a download, then ends as usual.
TEST_F(HarvestHostileTest, ASecondRunIntoTheSameFolderIsRefused) {
  const std::string h = "http://" + host;
  Add(h + "/", "home");
  ASSERT_TRUE(Writer().AddRedirect(h + "/held.htm", h + "/").ok());
  CloseCache();
  server.ServeHeld("/held.htm", "fetched at last");
  const std::string out = sandbox.Native("out");
  const Tree before = Outside(out);
  const std::string first_log = sandbox.Native("harvest2.log");
  HarvestProcess first(Arguments(out), first_log);
  ASSERT_TRUE(WaitUntil([&] { return server.Requests("/held.htm") == 1; }));

  std::string text;
  EXPECT_EQ(Run(Arguments(out), text), 1) << text;
  EXPECT_NE(text.find("another run is working in the output folder"), std::string::npos) << text;

  server.Release();
  EXPECT_EQ(first.Wait(), 0) << ReadFile(first_log);
  EXPECT_EQ(FilesBelow(out + "/WWW"),
            (Tree{{"index.htm", "home"}, {"held.htm", "fetched at last"}}));
  EXPECT_EQ(EntriesBelow(out).size(), 6u)
      << "WWW, its two files, the map and the two report files, no lock file";
  EXPECT_TRUE(fs::is_regular_file(out + "/WWW.map"));
  EXPECT_EQ(Outside(out), before);
  // With the first run over, the folder is free again.
  EXPECT_EQ(Run(Arguments(out), text), 0) << text;
}

// Item: a closed standard output does not stop the run.
TEST_F(HarvestHostileTest, AClosedStandardOutputDoesNotStopTheRun) {
  const std::string h = "http://" + host;
  Add(h + "/", "home");
  ASSERT_TRUE(Writer().AddRedirect(h + "/r.htm", h + "/").ok());
  CloseCache();
  server.Serve("/r.htm", "fetched");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);  // nobody reads: every write to standard output fails
  const std::string out = sandbox.Native("out");
  const Tree before = Outside(out);
  HarvestProcess harvest(Arguments(out), sandbox.Native("harvest.log"), pipe_fds[1]);
  close(pipe_fds[1]);
  EXPECT_EQ(harvest.Wait(), 0) << ReadFile(sandbox.Native("harvest.log"));
  EXPECT_EQ(Outside(out), before);
  EXPECT_EQ(FilesBelow(out + "/WWW"), (Tree{{"index.htm", "home"}, {"r.htm", "fetched"}}));
}

// Item: a full disk. The output folder is a small tmpfs: the files that do not fit are
// counted, and the run ends with an error that says how many.
TEST_F(HarvestHostileTest, AFullDiskEndsWithTheCountOfFilesNotWritten) {
  const std::string h = "http://" + host;
  for (int i = 0; i < 8; ++i)
    Add(h + "/p" + std::to_string(i) + ".htm", std::string(200 << 10, 'p'));
  CloseCache();
  size_t helpers = 0;
  for (const EmbeddedFile& file : EmbeddedFiles()) helpers += file.bytes.size();
  const std::string out = sandbox.Native("full");
  TmpfsMount disk(out, "size=" + std::to_string(helpers + (600 << 10)));
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const Tree before = Outside(out);
  std::string text;
  EXPECT_EQ(Run(Arguments(out), text), 1) << text;
  EXPECT_NE(text.find("files could not be written"), std::string::npos) << text;
  EXPECT_NE(text.find("无法写入的文件数:"), std::string::npos) << text;
  EXPECT_EQ(Outside(out), before);
  EXPECT_FALSE(fs::exists(out + "/pasco.exe"));
}

// lanzhou-harvest run to its end under a limit on the size of the files it writes, the cheap
// form of a disk that fills up: a write past the limit fails (the signal that would end the
// program there is ignored, as a full disk sends none). Standard output and error go to `log`.
int RunWithFileSizeLimit(const std::vector<std::string>& arguments, rlim_t limit,
                         const std::string& log) {
  std::vector<std::string> argv = {HARVEST_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    const struct rlimit size = {limit, limit};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &size) == 0) execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Item: a file that could not be written whole. Two pages are larger than the files the run
// may write: each is removed rather than left in part, in the capture folder and in the site
// folder, and counted; the next run, with room again, writes them whole.
TEST_F(HarvestHostileTest, AFileThatCouldNotBeWrittenWholeIsRemovedAndWrittenNextTime) {
  size_t largest_helper = 0;
  for (const EmbeddedFile& file : EmbeddedFiles())
    largest_helper = std::max(largest_helper, file.bytes.size());
  const rlim_t limit = largest_helper + (256 << 10);
  const std::string h = "http://" + host;
  const std::string page(limit + (256 << 10), 'p');
  const std::string picture = "GIF89a" + std::string(limit, 'g');
  Add(h + "/", "home");
  Add(h + "/big.htm", page);
  Add(h + "/big.gif", picture);
  CloseCache();
  const std::string out = sandbox.Native("out");
  const Tree before = Outside(out);
  EXPECT_EQ(RunWithFileSizeLimit(Arguments(out), limit, sandbox.Native("harvest.log")), 1);
  const std::string text = ReadFile(sandbox.Native("harvest.log"));
  EXPECT_NE(text.find("2 files could not be written"), std::string::npos) << text;
  EXPECT_NE(text.find("无法写入的文件数:2"), std::string::npos) << text;
  // Sizes, not contents, in the messages: the pages are large.
  const auto sizes = [](const Tree& tree) {
    std::map<std::string, size_t> out;
    for (const auto& [name, content] : tree) out[name] = content.size();
    return out;
  };
  EXPECT_EQ(sizes(FilesBelow(out + "/WWW")), (std::map<std::string, size_t>{{"index.htm", 4}}));
  for (const auto& [name, content] : EntriesBelow(out))
    EXPECT_NE(content.size(), size_t(limit)) << name << " left in part";
  EXPECT_EQ(Outside(out), before);

  std::string again;
  EXPECT_EQ(Run(Arguments(out), again), 0) << again;
  const Tree site = FilesBelow(out + "/WWW");
  EXPECT_EQ(sizes(site), sizes({{"index.htm", "home"}, {"big.htm", page}, {"big.gif", picture}}));
  EXPECT_TRUE(site.count("big.htm") && site.at("big.htm") == page);
  EXPECT_TRUE(site.count("big.gif") && site.at("big.gif") == picture);
}

// Item: SIGINT and SIGTERM in the middle of a run stop it. The run is held in the middle of its
// records, inside the download of a redirect whose answer the server holds back, when the
// signal comes. What this run made goes (capture folder, helpers, listing, lock file); the
// site folder stays as it was.
TEST_F(HarvestHostileTest, ASignalInTheMiddleStopsTheRunAndRemovesWhatItMade) {
  const std::string h = "http://" + host;
  for (int i = 0; i < 20; ++i) Add(h + "/d" + std::to_string(i) + "/before.htm", "page");
  ASSERT_TRUE(Writer().AddRedirect(h + "/held.htm", h + "/").ok());
  for (int i = 0; i < 20; ++i) Add(h + "/d" + std::to_string(i) + "/after.htm", "page");
  CloseCache();
  server.ServeHeld("/held.htm", "never sent");
  const std::string out = sandbox.Native("out");
  sandbox.Write("out/WWW/old.htm", "an earlier site");
  int held = 0;
  for (const auto& [signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal_number);
    const Tree out_before = EntriesBelow(out);
    const Tree before = Outside(out);
    HarvestProcess harvest(Arguments(out), sandbox.Native("harvest.log"));
    ASSERT_TRUE(server.WaitForRequests("/held.htm", ++held));
    EXPECT_TRUE(fs::exists(out + "/" + host + "/d19/before.htm")) << "the records before it";
    EXPECT_FALSE(fs::exists(out + "/" + host + "/d0/after.htm")) << "none of those after it";
    kill(harvest.pid(), signal_number);
    EXPECT_EQ(harvest.Wait(), status) << ReadFile(sandbox.Native("harvest.log"));
    EXPECT_NE(ReadFile(sandbox.Native("harvest.log")).find("stopped by SIG"), std::string::npos);
    EXPECT_EQ(EntriesBelow(out), out_before);
    EXPECT_EQ(Outside(out), before);
  }
}

}  // namespace
}  // namespace lanzhou
