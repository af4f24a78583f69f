#include "capture/capture_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/background_deletion.h"
#include "runtime/cache_paths.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::Sandbox;
using Tree = testing::FileTree;

// The main window as the run sees it: every call is recorded, in order, as one event.
class RecordingWindow : public CaptureControls, public CaptureRunWindow {
 public:
  Text DefaultSuffix() override { return "htm"; }
  bool RewriteLinks() override { return true; }
  bool SaveAll() override { return save_all; }
  void AppendLog(std::string_view text) override { events.push_back("log " + Utf8(text)); }
  Text Address() override {
    events.push_back("address");
    return address;
  }
  void SetStartCaption(const Text& c) override { events.push_back("caption " + Utf8(c)); }
  void SetStartDisabled(bool d) override { Flag("start disabled", d); }
  void SetPreviewDisabled(bool d) override { Flag("preview disabled", d); }
  void SetOpenFolderDisabled(bool d) override { Flag("open disabled", d); }
  void SetLogPanelVisible(bool v) override { Flag("panel visible", v); }

  static std::string Utf8(std::string_view gbk) { return Utf8FromGbk(gbk); }
  void Flag(const std::string& what, bool value) { events.push_back(what + (value ? " 1" : " 0")); }

  Text address = "http://site/";
  bool save_all = true;
  std::vector<std::string> events;
};

std::string Utf8(const Text& gbk) { return Utf8FromGbk(gbk); }

// The events of a run's end, quoting `url`.
std::vector<std::string> EndEvents(const std::string& url) {
  return {"caption " + Utf8(texts::kRunDone),
          "log " + Utf8(texts::kTransferring) + url + "\r\n",
          "log " + Utf8(texts::kSuccess) + url + "\r\n",
          "open disabled 0",
          "start disabled 1",
          "preview disabled 0",
          "panel visible 1"};
}

// A scratch run directory, where the dumper runs and leaves its listing, with a dumper of the
// tests' own that prints a prepared listing and notes its argument, and a temporary folder
// whose parent holds the cache.
class CaptureRunTest : public ::testing::Test {
 protected:
  CaptureRunTest() : context(window, Surroundings()) {}

  CaptureSurroundings Surroundings() {
    sandbox.Write("tp/Temp/.keep", "");
    sandbox.Write("run/.keep", "");
    parent = sandbox.Platform() + "\\tp\\";
    CachePaths cache = CacheBesideTemporaryFolder(parent + "Temp\\");
    const Text run = sandbox.Platform() + "\\run";
    return {run, cache.root, cache.index_file, run};
  }
  void InstallDumper(const std::string& listing) {
    sandbox.Write("run/listing.txt", listing);
    sandbox.Write("run/pasco.exe",
                  "#!/bin/sh\nprintf '%s' \"$1\" > dumper_argument\ncat listing.txt\n");
    fs::permissions(sandbox.Native("run/pasco.exe"), fs::perms::owner_all);
  }
  void Cache(const std::string& relative, const std::string& content) {
    sandbox.Write("tp/Temporary Internet Files/Content.IE5/" + relative, content);
  }
  std::vector<std::string> Run() {
    CaptureRun(context, window);
    return window.events;
  }

  Sandbox sandbox;
  RecordingWindow window;
  Text parent;
  CaptureContext context;
};

const std::string kHead =
    "History File: x\\index.dat\r\n\r\nTYPE\tURL\tMODIFIED TIME\tACCESS TIME\tFILENAME\t"
    "DIRECTORY\tHTTP HEADERS\r\n";

std::string UrlLine(const std::string& url, const std::string& file, const std::string& folder,
                    int size) {
  return "URL \t" + url + "\tm\ta\t" + file + "\t" + folder +
         "\tHTTP/1.1 200 OK  Content-Length: " + std::to_string(size) + "    \r\n";
}

TEST_F(CaptureRunTest, AWholeRunFillsTheSiteFolderAndReportsInOrder) {
  Cache("Q1W2E3R4/index[1].htm", "<a href=\"http://site/a/p.htm\">");
  Cache("Q1W2E3R4/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/", "index[1].htm", "Q1W2E3R4", 30) +
                UrlLine("http://site/a/p.htm", "p[1].htm", "Q1W2E3R4", 4));
  sandbox.Write("run/WWW/old/stale.htm", "from an earlier run");

  std::vector<std::string> expected = {"caption " + Utf8(texts::kSaving), "address"};
  for (const std::string& e : EndEvents("http://site/a/p.htm")) expected.push_back(e);
  EXPECT_EQ(Run(), expected);

  EXPECT_EQ(sandbox.Read("run/WWW/index.htm"), "<a href=\"/a/p.htm\">");
  EXPECT_EQ(sandbox.Read("run/WWW/a/p.htm"), "page");
  EXPECT_FALSE(sandbox.Exists("run/WWW/old")) << "the site folder is replaced";
  EXPECT_EQ(sandbox.Read("run/WWW.map"),
            "lanzhou address map 1\nhost\tsite\n/\tindex.htm\n/a/p.htm\ta/p.htm\n")
      << "the address map lies beside the site folder";
  EXPECT_FALSE(sandbox.Exists("run/WWW/WWW.map"));
  EXPECT_FALSE(sandbox.Exists("run/site")) << "the capture folder goes after the copy";
  EXPECT_FALSE(sandbox.Exists("run/tem.dat"));
  EXPECT_EQ(sandbox.Read("run/dumper_argument"),
            Utf8(parent + "Temporary Internet Files\\Content.IE5\\index.dat"));
  EXPECT_EQ(context.target_host, "site");
  EXPECT_EQ(context.cache_root, parent + "\\Temporary Internet Files\\Content.IE5\\");
}

// Pages of one address that differ only in their query: each is kept, the map beside the site
// folder names each address's own file, and links in the rewritten pages lead to the variants'
// files, also in pages placed before the variant was.
TEST_F(CaptureRunTest, QueryVariantsAreKeptMappedAndLinked) {
  const std::string home = "<a href=\"http://site/list.asp?id=2\">2</a><a href=\"/?p=2\">p</a>";
  Cache("Q1/index[1].htm", home);
  Cache("Q1/list[1].htm", "one");
  const std::string two = "two <a href=\"list.asp?id=1\">1</a>";
  Cache("Q1/list[2].htm", two);
  Cache("Q1/index[2].htm", "post 2");
  InstallDumper(kHead + UrlLine("http://site/", "index[1].htm", "Q1", int(home.size())) +
                UrlLine("http://site/list.asp?id=1", "list[1].htm", "Q1", 3) +
                UrlLine("http://site/list.asp?id=2", "list[2].htm", "Q1", int(two.size())) +
                UrlLine("http://site/?p=2", "index[2].htm", "Q1", 6) +
                UrlLine("http://site/list.asp?id=2", "list[2].htm", "Q1", int(two.size())));
  std::vector<std::string> events = Run();
  EXPECT_EQ(sandbox.Read("run/WWW/index.htm"),
            "<a href=\"/list@id=2.asp\">2</a><a href=\"/index@p=2.htm\">p</a>");
  EXPECT_EQ(sandbox.Read("run/WWW/list.asp"), "one");
  EXPECT_EQ(sandbox.Read("run/WWW/list@id=2.asp"), "two <a href=\"list.asp?id=1\">1</a>");
  EXPECT_EQ(sandbox.Read("run/WWW/index@p=2.htm"), "post 2");
  EXPECT_EQ(sandbox.Read("run/WWW.map"),
            "lanzhou address map 1\nhost\tsite\n/\tindex.htm\n/list.asp?id=1\tlist.asp\n"
            "/list.asp?id=2\tlist@id=2.asp\n/?p=2\tindex@p=2.htm\n");
  const std::vector<std::string> logs(events.begin() + 2, events.begin() + 5);
  EXPECT_EQ(logs, (std::vector<std::string>{
                      "log 查询不同，另存:http://site/list.asp?id=2，文件:list@id=2.asp\r\n",
                      "log 查询不同，另存:http://site/?p=2，文件:index@p=2.htm\r\n",
                      "log 有文件存在，跳过:http://site/list.asp?id=2\r\n"}));
}

// What the end of the run quotes: the address field of the last record line split.
TEST_F(CaptureRunTest, TheEndQuotesTheLastRecordLineSplit) {
  Cache("Q1/p[1].htm", "page");
  const std::string first = UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4);
  const struct {
    std::string tail;
    std::string quoted;
  } cases[] = {
      {"REDR\thttp://elsewhere/r\\x.htm\t\t\t\t\t\r\n", "http://elsewhere/r\\x.htm"},
      {"URL \thttp://site/six.htm\tm\ta\tsix[1].htm\tQ1\r\n", "http://site/six.htm"},
      {"URL \thttp:\\\\site\\b\\q.htm\tm\ta\tq[1].htm\tQ1\tx  \r\n", "http://site/b/q.htm"},
      {"URL\r\n", ""},  // no TAB: no address field
      {"TYPE\tnot a record\r\n", "http://site/p.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    window.events.clear();
    window.save_all = false;
    InstallDumper(kHead + first + c.tail);
    std::vector<std::string> events = Run();
    ASSERT_GE(events.size(), 7u);
    std::vector<std::string> end(events.end() - 7, events.end());
    EXPECT_EQ(end, EndEvents(c.quoted));
    EXPECT_EQ(sandbox.Read("run/WWW/p.htm"), "page");
  }
}

// A listing with its header and no record lines is an empty cache: the site folder is
// replaced by an empty one, as for any run that captured nothing.
TEST_F(CaptureRunTest, AListingWithoutRecordsLeavesAnEmptySiteFolder) {
  InstallDumper(kHead);
  sandbox.Write("run/WWW/old.htm", "old");
  std::vector<std::string> expected = {"caption " + Utf8(texts::kSaving), "address"};
  for (const std::string& e : EndEvents("")) expected.push_back(e);
  EXPECT_EQ(Run(), expected);
  EXPECT_TRUE(fs::is_directory(sandbox.Native("run/WWW")));
  EXPECT_TRUE(fs::is_empty(sandbox.Native("run/WWW")));
  EXPECT_FALSE(sandbox.Exists("run/site"));
  EXPECT_FALSE(sandbox.Exists("run/tem.dat"));
  EXPECT_FALSE(context.listing_failed);
}

// A listing that did not come is no empty cache: when the dumper is missing, cannot run, fails,
// crashes or is killed, or writes no header line, the site folder and an earlier capture folder
// stay as they are and one log line says that the cache could not be listed.
TEST_F(CaptureRunTest, AListingThatDidNotComeChangesNothing) {
  const std::string records = kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4);
  const struct {
    const char* what;
    const char* script;  // null: no dumper at all
    bool executable;
  } cases[] = {
      {"no dumper", nullptr, true},
      {"dumper not executable", "#!/bin/sh\ncat listing.txt\n", false},
      {"dumper fails", "#!/bin/sh\nprintf 'History File: x\\r\\n\\r\\nERROR'\nexit 1\n", true},
      {"dumper crashes part-way", "#!/bin/sh\ncat listing.txt\nkill -SEGV $$\n", true},
      {"dumper killed for want of memory", "#!/bin/sh\ncat listing.txt\nkill -KILL $$\n", true},
      {"no header line", "#!/bin/sh\nprintf 'History File: x\\r\\n\\r\\n'\n", true},
      {"nothing written", "#!/bin/sh\n", true},
  };
  Cache("Q1/p[1].htm", "page");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.events.clear();
    context.listing_failed = false;
    fs::remove(sandbox.Native("run/pasco.exe"));
    sandbox.Write("run/listing.txt", records);
    if (c.script != nullptr) {
      sandbox.Write("run/pasco.exe", c.script);
      fs::permissions(sandbox.Native("run/pasco.exe"),
                      c.executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
    sandbox.Write("run/WWW/old.htm", "an earlier site");
    sandbox.Write("run/site/earlier.htm", "an earlier capture");
    const std::vector<std::string> expected = {"caption " + Utf8(texts::kSaving),
                                               "address",
                                               "caption " + Utf8(texts::kRunDone),
                                               "log " + Utf8(texts::kListingFailed) + "\r\n",
                                               "open disabled 0",
                                               "start disabled 1",
                                               "preview disabled 0",
                                               "panel visible 1"};
    EXPECT_EQ(Run(), expected);
    EXPECT_TRUE(context.listing_failed);
    EXPECT_FALSE(sandbox.Exists("run/WWW.map"));
    EXPECT_EQ(sandbox.Read("run/WWW/old.htm"), "an earlier site");
    EXPECT_EQ(sandbox.Read("run/site/earlier.htm"), "an earlier capture");
    EXPECT_FALSE(sandbox.Exists("run/site/p.htm"));
    EXPECT_FALSE(sandbox.Exists("run/tem.dat"));
  }
}

TEST_F(CaptureRunTest, AFailedCopyKeepsTheCaptureFolder) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  // A file where the site folder belongs cannot be replaced by a folder: the copy fails.
  sandbox.Write("run/WWW", "a file");
  std::vector<std::string> events = Run();
  EXPECT_EQ(events.back(), "panel visible 1");
  EXPECT_EQ(sandbox.Read("run/site/p.htm"), "page");
  // The file that did not reach the site folder is counted and reported before the end.
  EXPECT_EQ(context.unwritten_files, 1);
  EXPECT_NE(
      std::find(events.begin(), events.end(), "log " + Utf8(texts::kUnwrittenFiles) + "1\r\n"),
      events.end());
}

// A record fetched anew leads to a stream too slow ever to end: within the run's limits (here
// 1 KiB/s over each second) the fetch is given up and logged, no part of it is kept, the run
// places the records after it and counts the file it could not write.
TEST_F(CaptureRunTest, ADownloadTooSlowIsGivenUpAndTheRunGoesOn) {
  testing::TestServer server;
  server.Redirect("/moved.htm", "/stream");
  server.ServeTrickle("/stream", 64, std::chrono::milliseconds(100));  // 640 bytes a second
  const std::string site = "http://" + server.host();
  window.address = site + "/";
  context.download_timeouts = {5000, 1000, 1024};
  Cache("Q1/index[1].htm", "home");
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine(site + "/", "index[1].htm", "Q1", 4) + "REDR\t" + site +
                "/moved.htm\t\t\t\t\t\r\n" + UrlLine(site + "/p.htm", "p[1].htm", "Q1", 4));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> events = Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const std::string abandoned = "log " + Utf8(texts::kDownloadTooSlow) + site + "/moved.htm\r\n";
  const std::string counted = "log " + Utf8(texts::kUnwrittenFiles) + "1\r\n";
  const auto at_abandoned = std::find(events.begin(), events.end(), abandoned);
  const auto at_counted = std::find(events.begin(), events.end(), counted);
  ASSERT_NE(at_abandoned, events.end());
  ASSERT_NE(at_counted, events.end());
  EXPECT_LT(at_abandoned, at_counted);
  EXPECT_EQ(events.back(), "panel visible 1");
  EXPECT_NE(
      std::find(events.begin(), events.end(), "log " + Utf8(texts::kSuccess) + site + "/p.htm\r\n"),
      events.end());
  EXPECT_EQ(sandbox.Read("run/WWW/index.htm"), "home");
  EXPECT_EQ(sandbox.Read("run/WWW/p.htm"), "page") << "the run went on after it";
  EXPECT_FALSE(sandbox.Exists("run/WWW/moved.htm"));
  EXPECT_EQ(context.unwritten_files, 1);
}

// A host that is no single folder of its own inside the run directory: no record could be
// placed, so the run directory itself, its parent, the site folder or the helpers' folder is
// never taken for the capture folder, and the previous copy in the site folder stays; one log
// line says why.
TEST_F(CaptureRunTest, AHostThatIsNoFolderOfItsOwnKeepsTheSiteFolder) {
  sandbox.Write("keep.txt", "beside the run directory");
  sandbox.Write("run/system32/cmd.exe", "a helper");
  Cache("Q1/p[1].htm", "page");
  const std::vector<std::string> expected = {"caption " + Utf8(texts::kSaving),
                                             "address",
                                             "caption " + Utf8(texts::kRunDone),
                                             "log " + Utf8(texts::kHostUnusable) + "\r\n",
                                             "open disabled 0",
                                             "start disabled 1",
                                             "preview disabled 0",
                                             "panel visible 1"};
  for (const char* address :
       {"http://..", "http:///p.htm", "http:///127.0.0.1:8001/index.html", "http://WWW/",
        "http://.\\../", "http://WWW.map/", "http://system32/"}) {
    SCOPED_TRACE(address);
    window.address = address;
    window.events.clear();
    context.host_unusable = false;
    InstallDumper(kHead + UrlLine(std::string(address) + "p.htm", "p[1].htm", "Q1", 4));
    sandbox.Write("run/WWW/old.htm", "an earlier site");
    EXPECT_EQ(Run(), expected);
    EXPECT_TRUE(context.host_unusable);
    EXPECT_EQ(sandbox.Read("keep.txt"), "beside the run directory");
    EXPECT_EQ(sandbox.Read("run/system32/cmd.exe"), "a helper");
    EXPECT_TRUE(sandbox.Exists("run/pasco.exe"));
    EXPECT_EQ(sandbox.Read("run/WWW/old.htm"), "an earlier site");
    EXPECT_FALSE(sandbox.Exists("run/WWW/p.htm"));
    EXPECT_FALSE(sandbox.Exists("run/WWW.map"));
    EXPECT_FALSE(sandbox.Exists("run/dumper_argument")) << "the dumper did not run";
  }
}

// The capture folder is the run's own: anything but a real folder at its path (a link to a
// private folder, a link that leads nowhere, a file) is refused with one log line, nothing is
// written through it and the site folder stays as it was.
TEST_F(CaptureRunTest, ALinkOrFileWhereTheCaptureFolderGoesIsRefused) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  sandbox.Write("private/diary.htm", "private");
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a link to a private folder",
       [&](const fs::path& at) { fs::create_directory_symlink(sandbox.Native("private"), at); }},
      {"a link that leads nowhere",
       [&](const fs::path& at) { fs::create_symlink(sandbox.Native("nowhere"), at); }},
      {"a file", [&](const fs::path& at) { std::ofstream(at) << "a file"; }},
  };
  const std::vector<std::string> expected = {
      "caption " + Utf8(texts::kSaving),
      "address",
      "caption " + Utf8(texts::kRunDone),
      "log " + Utf8(texts::kCaptureFolderRefused) + Utf8(sandbox.Platform()) + "\\run\\site\r\n",
      "open disabled 0",
      "start disabled 1",
      "preview disabled 0",
      "panel visible 1"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.events.clear();
    context.capture_folder_refused = false;
    const fs::path at = sandbox.Native("run/site");
    c.make(at);
    sandbox.Write("run/WWW/old.htm", "an earlier site");
    EXPECT_EQ(Run(), expected);
    EXPECT_TRUE(context.capture_folder_refused);
    EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << "what stands there stays";
    EXPECT_EQ(FilesBelow(sandbox.Native("private")), (Tree{{"diary.htm", "private"}}));
    EXPECT_FALSE(sandbox.Exists("nowhere"));
    EXPECT_EQ(FilesBelow(sandbox.Native("run/WWW")), (Tree{{"old.htm", "an earlier site"}}));
    fs::remove(at);
  }
}

// A site folder that is a link (to a private folder, or to nowhere) is neither followed nor
// replaced: the run says so in its log, counts every captured file as not written, and keeps
// the capture folder; the linked folder gets nothing.
TEST_F(CaptureRunTest, ASiteFolderThatIsALinkIsRefused) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  sandbox.Write("private/diary.htm", "private");
  const fs::path at = sandbox.Native("run/WWW");
  for (const std::string& target : {sandbox.Native("private"), sandbox.Native("nowhere")}) {
    SCOPED_TRACE(target);
    window.events.clear();
    context.unwritten_files = 0;
    fs::create_directory_symlink(target, at);
    const std::string url = "http://site/p.htm";
    const std::vector<std::string> expected = {
        "caption " + Utf8(texts::kSaving),
        "address",
        "caption " + Utf8(texts::kRunDone),
        "log " + Utf8(texts::kTransferring) + url + "\r\n",
        "log " + Utf8(texts::kCaptureFolderRefused) + Utf8(sandbox.Platform()) + "\\run\\WWW\r\n",
        "log " + Utf8(texts::kUnwrittenFiles) + "1\r\n",
        "log " + Utf8(texts::kSuccess) + url + "\r\n",
        "open disabled 0",
        "start disabled 1",
        "preview disabled 0",
        "panel visible 1"};
    EXPECT_EQ(Run(), expected);
    EXPECT_TRUE(fs::is_symlink(at));
    EXPECT_EQ(FilesBelow(sandbox.Native("private")), (Tree{{"diary.htm", "private"}}));
    EXPECT_FALSE(sandbox.Exists("nowhere"));
    EXPECT_EQ(sandbox.Read("run/site/p.htm"), "page");
    EXPECT_FALSE(sandbox.Exists("run/WWW.map"));
    fs::remove(at);
  }
}

// The finished capture folder itself becomes the site folder (renamed, not copied): the files
// are the very ones the run wrote, and nothing is left beside the site folder.
TEST_F(CaptureRunTest, TheCaptureFolderIsRenamedIntoPlace) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  sandbox.Write("run/WWW/old.htm", "an earlier site");
  struct InodeWindow : RecordingWindow {
    std::string file;
    ino_t inode = 0;
    void BrowserCacheRead() override {
      events.push_back("cache read");
      struct stat st {};
      if (inode == 0 && lstat(file.c_str(), &st) == 0) inode = st.st_ino;
    }
  };
  InodeWindow seen;
  seen.file = sandbox.Native("run/site/p.htm");
  CaptureContext own(seen, Surroundings());
  CaptureRun(own, seen);
  struct stat st {};
  ASSERT_EQ(lstat(sandbox.Native("run/WWW/p.htm").c_str(), &st), 0);
  EXPECT_NE(seen.inode, 0u);
  EXPECT_EQ(st.st_ino, seen.inode);
  // After the last record, and again as the run ends.
  EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "cache read"), 2);
  WaitForBackgroundDeletions();  // the earlier site goes in the background
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(sandbox.Native("run"))) {
    if (e.path().filename().string().find("WWW") == 0) entries.push_back(e.path().filename());
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"WWW", "WWW.map"}));
}

// A capture folder left by an earlier run (a copy that failed) is made afresh: what it held,
// a link to a private folder included, does not reach the site folder.
TEST_F(CaptureRunTest, ACaptureFolderLeftFromEarlierIsMadeAfresh) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  sandbox.Write("private/diary.htm", "private");
  sandbox.Write("run/site/stale.htm", "an earlier capture");
  fs::create_directory_symlink(sandbox.Native("private"), sandbox.Native("run/site/a"));
  Run();
  EXPECT_EQ(FilesBelow(sandbox.Native("run/WWW")), (Tree{{"p.htm", "page"}}));
  EXPECT_EQ(FilesBelow(sandbox.Native("private")), (Tree{{"diary.htm", "private"}}));
  EXPECT_FALSE(context.capture_folder_refused);
}

// A program whose folder cannot serve as its run directory (its path holds "\\") gets an
// empty one: the run refuses it with one log line and writes nothing anywhere.
TEST_F(CaptureRunTest, AnEmptyRunDirectoryIsRefused) {
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://site/p.htm", "p[1].htm", "Q1", 4));
  context.run_directory.clear();
  const std::vector<std::string> expected = {"caption " + Utf8(texts::kSaving),
                                             "caption " + Utf8(texts::kRunDone),
                                             "log " + Utf8(texts::kRunDirectoryUnusable) + "\r\n",
                                             "open disabled 0",
                                             "start disabled 1",
                                             "preview disabled 0",
                                             "panel visible 1"};
  EXPECT_EQ(Run(), expected);
  EXPECT_TRUE(context.run_directory_unusable);
  EXPECT_FALSE(sandbox.Exists("run/dumper_argument")) << "the dumper did not run";
  EXPECT_FALSE(fs::exists("/site"));
}

// Names are case-sensitive here: a site whose host is "www" has a capture folder of its own,
// and its copy lands in the site folder "WWW" like any other.
TEST_F(CaptureRunTest, WwwIsAHostOfItsOwn) {
  window.address = "http://www/";
  Cache("Q1/p[1].htm", "page");
  InstallDumper(kHead + UrlLine("http://www/p.htm", "p[1].htm", "Q1", 4));
  Run();
  EXPECT_EQ(sandbox.Read("run/WWW/p.htm"), "page");
  EXPECT_FALSE(sandbox.Exists("run/www"));
}

TEST(CaptureRunPathsTest, TargetHost) {
  const struct {
    Text address;
    Text host;
  } hosts[] = {
      {"http://site/a/b.htm", "site"},
      {"http://site", "site"},
      {"http:///a", ""},
      {"http://", ""},
      {"http://a:8080/", "a:8080"},
      // After "https://" the host begins one character later.
      {"https://site/a/b.htm", "site"},
      {"https://site", "site"},
      {"https://a:8443/", "a:8443"},
      {"https:///a", ""},
      {"https://", ""},
      {"http://https/", "https"},
  };
  for (const auto& [address, host] : hosts) EXPECT_EQ(TargetHostOf(address), host) << address;
}

}  // namespace
}  // namespace lanzhou
