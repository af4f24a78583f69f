#include "capture/record_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;
using testing::TestServer;

// A record line as the dumper writes it: seven fields, CR LF of the headers shown as blanks.
Text UrlLine(const std::string& url, const std::string& file, const std::string& folder,
             const std::string& headers) {
  return "URL \t" + url + "\t01/02/2026 10:00:00\t01/02/2026 10:00:01\t" + file + "\t" + folder +
         "\t" + headers;
}
Text UrlLine(const std::string& url, const std::string& file, const std::string& folder, int size) {
  return UrlLine(
      url, file, folder,
      "HTTP/1.1 200 OK  Content-Type: text/html  Content-Length: " + std::to_string(size) + "    ");
}
Text RedirectLine(const std::string& url) { return "REDR\t" + url + "\t\t\t\t\t"; }

class RecordSelectionTest : public ::testing::Test {
 protected:
  RecordSelectionTest() : context(controls) {
    sandbox.Write("run/.keep", "");
    fs::remove(sandbox.Native("run/.keep"));
    context.run_directory = sandbox.Platform() + "\\run";
    context.target_host = "site";
    context.cache_root = sandbox.Platform() + "\\cache\\";
  }
  void Cache(const std::string& relative, const std::string& content) {
    sandbox.Write("cache/" + relative, content);
  }
  bool InRun(const std::string& relative) { return sandbox.Exists("run/" + relative); }
  std::string ReadRun(const std::string& relative) { return sandbox.Read("run/" + relative); }
  int EntriesInRun() {
    int n = 0;
    for (auto it = fs::recursive_directory_iterator(sandbox.Native("run"));
         it != fs::recursive_directory_iterator(); ++it) {
      ++n;
    }
    return n;
  }

  Sandbox sandbox;
  PlainCaptureControls controls;
  CaptureContext context;
};

TEST_F(RecordSelectionTest, LinesThatAreNoRecordLinesDoNothing) {
  const Text lines[] = {
      "History File: C:\\x\\index.dat",
      "",
      texts::kListingHeader,
      texts::kListingOpenError,
      UrlLine("http://site/a/page.htm", "page[1].htm", "Q1", 3).replace(0, 3, "url"),
      UrlLine("http://site/a/page.htm", "page[1].htm", "Q1", 3).replace(0, 3, "Url"),
      RedirectLine("http://site/a/").replace(0, 3, "red"),
      "LINK\thttp://site/a/",
  };
  Cache("Q1/page[1].htm", "abc");
  for (const Text& line : lines) {
    context.current_record = TextList({"kept", "kept"});
    ProcessListingLine(context, line);
    EXPECT_EQ(context.current_record.Member(1), "kept") << line;
    EXPECT_EQ(EntriesInRun(), 0) << line;
  }
  EXPECT_EQ(controls.log, "");
}

TEST(ExpectedSizeTest, TakesTheNumberAfterContentLengthUpToTwoBlanks) {
  const struct {
    Text headers;
    std::int64_t expected;
  } cases[] = {
      {"HTTP/1.1 200 OK  Content-Length: 1234  Server: x    ", 1234},
      {"HTTP/1.1 200 OK  Content-Length: 2362232012  ", 2362232012},  // past 2 GiB
      {"HTTP/1.1 200 OK  Content-Length: 4294967301  ", 4294967301},  // past 4 GiB
      {"HTTP/1.1 200 OK  Content-Length: 77", 0},                     // no two blanks after it
      {"HTTP/1.1 200 OK  content-length: 1234  ", 0},
      {"HTTP/1.1 200 OK  Server: x    ", 0},
      {"abcdefghijklmn42  rest", 42},  // no header: the text at position 15 counts
      {"", 0},
  };
  for (const auto& [headers, expected] : cases) {
    EXPECT_EQ(ExpectedSize(headers), expected) << headers;
  }
}

TEST(BelongsToTargetHostTest, SlashAndHostAnywhereIgnoringCase) {
  const struct {
    Text address;
    Text host;
    bool belongs;
  } cases[] = {
      {"http://site/a/page.htm", "site", true},
      {"http://SITE/a/page.htm", "site", true},
      {"http://cdn.example/?from=/Site/x", "site", true},  // the query counts
      {"http://www.site.cn/", "site.cn", true},            // the second search
      {"http://cdn.example/a.gif", "site", false},
      {"http://website/", "site", false},
      {"http:\\\\site\\a", "site", true},
  };
  for (const auto& [address, host, belongs] : cases) {
    EXPECT_EQ(BelongsToTargetHost(address, host), belongs) << address << " / " << host;
  }
}

TEST_F(RecordSelectionTest, PlacesTheSitesCachedFileUnderItsAddress) {
  Cache("Q1W2E3R4/page[1].htm", "<a href=\"http://site/x.htm\">");
  ProcessListingLine(context, UrlLine("http://site/a\\b/page.htm", "page[1].htm", "Q1W2E3R4", 28));
  EXPECT_EQ(ReadRun("site/a/b/page.htm"), "<a href=\"/x.htm\">");
  EXPECT_EQ(context.current_record.Count(), 7);
  EXPECT_EQ(context.current_record.Member(2), "http://site/a/b/page.htm");
  EXPECT_EQ(controls.log, "");
}

TEST_F(RecordSelectionTest, TakesAFileOfTheExpectedSizeFromAnotherSubFolder) {
  Cache("AAAAAAAA/logo[1].gif", "wrong size");
  Cache("BBBBBBBB/logo[1].gif", "right");
  ProcessListingLine(context, UrlLine("http://site/img/logo.gif", "logo[1].gif", "AAAAAAAA", 5));
  EXPECT_EQ(ReadRun("site/img/logo.gif"), "right");

  // Neither the listed sub-folder nor any other holds it: the folders stay, no file.
  ProcessListingLine(context, UrlLine("http://site/css/x/a.css", "a[1].css", "AAAAAAAA", 9));
  EXPECT_TRUE(InRun("site/css/x"));
  EXPECT_FALSE(InRun("site/css/x/a.css"));
}

TEST_F(RecordSelectionTest, AListedSubFolderOutsideTheCacheIsNotRead) {
  sandbox.Write("secret.htm", "key");
  context.cache_root = sandbox.Platform() + "\\a\\b\\cache\\";
  sandbox.Write("a/b/cache/Q1/.keep", "");
  for (const char* folder : {"..\\..\\..", "../../..", "Q1\\..\\..\\..\\.."}) {
    ProcessListingLine(context, UrlLine("http://site/secret.htm", "secret.htm", folder, 3));
    EXPECT_FALSE(InRun("site/secret.htm")) << folder;
  }
  EXPECT_EQ(sandbox.Read("secret.htm"), "key");
}

// A cache copied from elsewhere may hold anything under a cached file's name. Only a regular
// file in a real sub-folder is read; a link to a secret, a link to a folder, a FIFO (which
// would hang the run), a device or a folder gives no file from the listed place, and the
// search passes over them too. No secret byte reaches the capture folder.
TEST_F(RecordSelectionTest, OnlyRegularFilesOfTheCacheAreRead) {
  const std::string secret = "-----BEGIN PRIVATE KEY----- secret";
  sandbox.Write("secret", secret);
  sandbox.Write("secrets/page[1].htm", secret);
  // Each maker puts the hostile entry at `p`, a path cache/FOLDER/NAME, whose folders exist.
  auto in_folder = [](const std::function<void(const std::string&)>& make) {
    return [make](const std::string& p) {
      fs::create_directories(fs::path(p).parent_path());
      make(p);
    };
  };
  const struct {
    const char* name;
    const char* folder;
    std::function<void(const std::string& p)> make;
  } cases[] = {
      {"link[1].htm", "AAAAAAAA",
       in_folder([&](const std::string& p) { fs::create_symlink(sandbox.Native("secret"), p); })},
      {"page[1].htm", "LINKDIR0",
       [&](const std::string& p) {
         fs::create_directory_symlink(sandbox.Native("secrets"), fs::path(p).parent_path());
       }},
      {"fifo[1].htm", "BBBBBBBB",
       in_folder([](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); })},
      {"null[1].htm", "CCCCCCCC",
       in_folder([](const std::string& p) { fs::create_symlink("/dev/zero", p); })},
      {"dir[1].htm", "DDDDDDDD", [](const std::string& p) { fs::create_directories(p); }},
  };
  for (bool rewrite : {false, true}) {
    controls.rewrite_links = rewrite;
    for (const auto& c : cases) {
      const std::string name = c.name, folder = c.folder;
      SCOPED_TRACE(name + (rewrite ? " rewritten" : " copied"));
      const std::string path = sandbox.Native("cache/" + folder + "/" + name);
      if (!rewrite) c.make(path);
      // With and without a stored length, from the listed place and through the search.
      for (const Text& headers : {Text("HTTP/1.1 200 OK  Content-Length: 34    "),
                                  Text("HTTP/1.1 200 OK  Transfer-Encoding: chunked    ")}) {
        ProcessListingLine(context, UrlLine("http://site/" + name, name, folder, headers));
        ProcessListingLine(context, UrlLine("http://site/" + name, name, "ZZZZZZZZ", headers));
      }
      EXPECT_EQ(EntriesInRun(), 1) << "only the capture folder itself";
      EXPECT_EQ(controls.log, "");
    }
  }
  EXPECT_EQ(context.unwritten_files, 0);
}

// Stored headers without "Content-Length: " (a chunked reply, headers in lower case) announce
// no size: the file in the listed sub-folder is the record's own, whatever its size, and
// another site's file of the same name elsewhere in the cache is not taken instead. Only when
// the listed file is missing is the search asked.
TEST_F(RecordSelectionTest, TheListedFileWinsWhenTheHeadersGiveNoLength) {
  const struct {
    const char* headers;
    const char* listed;  // content of the listed file; null: missing
    const char* placed;  // what lands in the capture folder; null: nothing
  } cases[] = {
      {"HTTP/1.1 200 OK  Transfer-Encoding: chunked    ", "this site's page", "this site's page"},
      {"HTTP/1.1 200 OK  content-length: 16    ", "this site's page", "this site's page"},
      {"HTTP/1.1 200 OK    ", "", ""},
      {"HTTP/1.1 200 OK  Transfer-Encoding: chunked    ", nullptr, "another site's"},
      // With a stored length the size still decides, as before.
      {"HTTP/1.1 200 OK  Content-Length: 14    ", "this site's page", "another site's"},
      {"HTTP/1.1 200 OK  Content-Length: 16    ", "this site's page", "this site's page"},
      {"HTTP/1.1 200 OK  Content-Length: 99    ", "this site's page", nullptr},
  };
  // The other site's file lies in the sub-folder the cache listing gives first, the record's
  // own in the one it gives last, so that a search would find the other one.
  for (const char* folder : {"K1", "K2", "K3", "K4"}) Cache(std::string(folder) + "/.keep", "");
  std::vector<std::string> order;
  FileSearch search;
  for (Text n = FindFileEntry(context.cache_root + "*.*", kFilterFolders, search); !n.empty();
       n = FindFileEntry("", kFilterFolders, search)) {
    if (n != "." && n != "..") order.push_back(n);
  }
  ASSERT_EQ(order.size(), 4u);
  const std::string other = order.front(), own = order.back();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.headers) + " / " + (c.listed ? c.listed : "missing"));
    fs::remove_all(sandbox.Native("run/site"));
    Cache(other + "/index[1].htm", "another site's");
    fs::remove(sandbox.Native("cache/" + own + "/index[1].htm"));
    if (c.listed) Cache(own + "/index[1].htm", c.listed);
    ProcessListingLine(context, UrlLine("http://site/", "index[1].htm", own, c.headers));
    if (c.placed) {
      EXPECT_EQ(ReadRun("site/index.htm"), c.placed);
    } else {
      EXPECT_FALSE(InRun("site/index.htm"));
    }
  }
}

TEST_F(RecordSelectionTest, OtherHostsAreKeptOnlyInSaveAllMode) {
  Cache("Q1/logo[1].gif", "GIF");
  const Text line = UrlLine("http://cdn.example/img/logo.gif", "logo[1].gif", "Q1", 3);
  controls.save_all = false;
  ProcessListingLine(context, line);
  EXPECT_EQ(EntriesInRun(), 0);
  EXPECT_EQ(context.current_record.Member(2), "http://cdn.example/img/logo.gif");
  controls.save_all = true;
  ProcessListingLine(context, line);
  EXPECT_EQ(ReadRun("site/cdn.example/img/logo.gif"), "GIF");
}

TEST_F(RecordSelectionTest, EveryRecordsStoredStatusLineIsKeptByItsAddress) {
  controls.save_all = false;
  const Text lines[] = {
      UrlLine("http://site/a.htm", "a[1].htm", "Q1", "HTTP/1.1 200 OK  Content-Length: 3  "),
      UrlLine("http://site/gone.png", "gone[1].png", "Q1", "HTTP/1.1 404 Not Found  "),
      // Another host's record, not kept in the copy, is known all the same.
      UrlLine("http://cdn.example/x.js", "x[1].js", "Q1", "HTTP/1.0 304 Not Modified\r\nX: y"),
      UrlLine("http://site/moved.htm", "m[1].htm", "Q1", "HTTP/1.1 301 Moved  "),
      // A later record of the same address counts.
      UrlLine("http://site/moved.htm", "m[2].htm", "Q1", "HTTP/1.1 200 OK  "),
      UrlLine("http://site/bare.htm", "b[1].htm", "Q1", "HTTP/1.1 500 Error"),
  };
  for (const Text& line : lines) ProcessListingLine(context, line);
  const std::unordered_map<Text, Text> expected = {
      {"http://site/a.htm", "HTTP/1.1 200 OK"},
      {"http://site/gone.png", "HTTP/1.1 404 Not Found"},
      {"http://cdn.example/x.js", "HTTP/1.0 304 Not Modified"},
      {"http://site/moved.htm", "HTTP/1.1 200 OK"},
      {"http://site/bare.htm", "HTTP/1.1 500 Error"},
  };
  EXPECT_EQ(context.cached_status, expected);
}

TEST_F(RecordSelectionTest, AUrlLineOfSixFieldsOnlyBecomesTheCurrentRecord) {
  Cache("Q1/page[1].htm", "abc");
  Text line = UrlLine("http://site/page.htm", "page[1].htm", "Q1", 3);
  line.resize(line.rfind('\t'));
  ProcessListingLine(context, line);
  EXPECT_EQ(context.current_record.Count(), 6);
  EXPECT_EQ(context.current_record.Member(2), "http://site/page.htm");
  EXPECT_EQ(EntriesInRun(), 0);
}

class FetchedRecordTest : public RecordSelectionTest {
 protected:
  FetchedRecordTest() {
    context.target_host = server.host();
    server.Serve("/r/moved.htm", "moved body");
  }
  std::string Url(const std::string& target) { return "http://" + server.host() + target; }
  std::string Downloading(const std::string& url) {
    return Utf8FromGbk(texts::kDownloading) + url + "\r\n";
  }
  TestServer server;
};

TEST_F(FetchedRecordTest, TheSitesRecordIsFetchedIntoAFolderOneLevelDeep) {
  sandbox.Write("run/" + server.host() + "/.keep", "");
  ProcessListingLine(context, RedirectLine(Url("/r/moved.htm")));
  EXPECT_EQ(ReadRun(server.host() + "/r/moved.htm"), "moved body");
  EXPECT_EQ(Utf8FromGbk(controls.log), Downloading(Url("/r/moved.htm")));

  // Two levels below a folder that does not exist: no folder is made, so no file.
  server.Serve("/p/q/deep.htm", "deep");
  ProcessListingLine(context, "LEAK\t" + Url("/p/q/deep.htm") + "\t\t\tdeep[1].htm\tQ1\t");
  EXPECT_FALSE(InRun(server.host() + "/p"));
  EXPECT_EQ(context.current_record.Member(2), Url("/p/q/deep.htm"));
}

TEST_F(FetchedRecordTest, OtherHostsAreLoggedAndFetchedOnlyInSaveAllMode) {
  context.target_host = "site";
  controls.save_all = false;
  ProcessListingLine(context, RedirectLine(Url("/r/moved.htm")));
  EXPECT_EQ(Utf8FromGbk(controls.log), Downloading(Url("/r/moved.htm")));
  EXPECT_EQ(server.TotalRequests(), 0);
  EXPECT_EQ(EntriesInRun(), 0);

  controls.save_all = true;
  ProcessListingLine(context, RedirectLine(Url("/r/moved.htm")));
  EXPECT_EQ(ReadRun("site/" + server.host() + "/r/moved.htm"), "moved body");
  // An unreachable server gives an empty file.
  ProcessListingLine(context, RedirectLine("http://127.0.0.1:1/gone/x.htm"));
  EXPECT_TRUE(InRun("site/127.0.0.1:1/gone/x.htm"));
  EXPECT_EQ(ReadRun("site/127.0.0.1:1/gone/x.htm"), "");
}

// A record fetched anew is streamed to its file; a reply without end is cut at the run's
// download limit with a log line, for the site's own records and for other hosts alike.
TEST_F(FetchedRecordTest, AnEndlessReplyIsCutAtTheLimitWithALogLine) {
  server.ServeEndless("/r/endless.htm");
  context.download_limit = 1 << 20;
  sandbox.Write("run/" + server.host() + "/.keep", "");
  const struct {
    std::string target_host;
    std::string file;  // below run
  } cases[] = {
      {server.host(), server.host() + "/r/endless.htm"},
      {"site", "site/" + server.host() + "/r/endless.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    controls.log.clear();
    context.target_host = c.target_host;
    ProcessListingLine(context, RedirectLine(Url("/r/endless.htm")));
    EXPECT_EQ(fs::file_size(sandbox.Native("run/" + c.file)), 1u << 20);
    EXPECT_EQ(Utf8FromGbk(controls.log), Downloading(Url("/r/endless.htm")) +
                                             Utf8FromGbk(texts::kDownloadCut) +
                                             Url("/r/endless.htm") + "\r\n");
  }
  EXPECT_EQ(context.unwritten_files, 0);
}

// A fetch that makes too little progress is given up, leaves no file (never a part of one), is
// logged and counted; one just fast enough is written whole. The limits are the run's, here
// small: 1 KiB/s over each second.
TEST_F(FetchedRecordTest, AFetchTooSlowIsGivenUpLoggedAndCounted) {
  using std::chrono::milliseconds;
  context.download_timeouts = {5000, 1000, 1024};
  server.Redirect("/r/slow.htm", "/stream/slow");
  server.ServeTrickle("/stream/slow", 64, milliseconds(100));        // 640 bytes a second, no end
  server.ServeStalling("/r/stalled.htm", "partial");                 // then nothing
  server.ServeTrickle("/r/steady.htm", 512, milliseconds(100), 20);  // 5 KiB/s for 2 s
  sandbox.Write("run/" + server.host() + "/.keep", "");
  const struct {
    const char* target;
    bool kept;
  } cases[] = {{"/r/slow.htm", false}, {"/r/stalled.htm", false}, {"/r/steady.htm", true}};
  int abandoned = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    controls.log.clear();
    const auto start = std::chrono::steady_clock::now();
    ProcessListingLine(context, RedirectLine(Url(c.target)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const std::string file = server.host() + c.target;
    if (c.kept) {
      EXPECT_EQ(ReadRun(file), std::string(20 * 512, 't'));
      EXPECT_EQ(Utf8FromGbk(controls.log), Downloading(Url(c.target)));
    } else {
      ++abandoned;
      EXPECT_FALSE(InRun(file)) << "no part of the body is left";
      EXPECT_EQ(Utf8FromGbk(controls.log), Downloading(Url(c.target)) +
                                               Utf8FromGbk(texts::kDownloadTooSlow) +
                                               Url(c.target) + "\r\n");
    }
    EXPECT_EQ(context.unwritten_files, abandoned);
  }
}

TEST_F(FetchedRecordTest, AShortLineOnlyBecomesTheCurrentRecord) {
  ProcessListingLine(context, "REDR");
  EXPECT_EQ(context.current_record.Count(), 1);
  EXPECT_EQ(controls.log, "");
}

// Records whose folder or file would leave the capture folder yield nothing but a log line.
TEST_F(FetchedRecordTest, AddressesThatLeaveTheCaptureFolderYieldNothing) {
  const std::string host = server.host();
  Cache("Q1/evil[1].htm", "evil");
  const struct {
    std::string target_host;
    std::string address;
    bool fetched;  // a REDR line rather than a URL line
  } cases[] = {
      {host, "http://" + host + "/../evil.htm", false},
      {host, "http://" + host + "/a/../../evil.htm", false},
      {host, "http://" + host + "/a\\..\\..\\evil.htm", false},
      {host, "http://" + host + "/../evil.htm", true},
      {host, "http://" + host + "/a\\..\\..\\..\\evil.htm", true},
      {"site", "http://" + host + "/../../evil.htm", true},  // save-all folder of another host
      {"site", "http://other/../../evil.htm", false},
      {"..", "http://../evil.htm", false},
      {"..", "http://../evil.htm", true},
      {"", "http://x/evil.htm", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " host " + c.target_host);
    controls.log.clear();
    context.target_host = c.target_host;
    Text line = c.fetched ? RedirectLine(c.address) : UrlLine(c.address, "evil[1].htm", "Q1", 4);
    ProcessListingLine(context, line);
    std::string slashed = c.address;
    for (char& ch : slashed) ch = ch == '\\' ? '/' : ch;
    std::string expected = Utf8FromGbk(texts::kUnsafePathSkip) + slashed + "\r\n";
    if (c.fetched) expected = Downloading(c.address) + expected;
    EXPECT_EQ(Utf8FromGbk(controls.log), expected);
    EXPECT_EQ(EntriesInRun(), 0);
    EXPECT_FALSE(sandbox.Exists("evil.htm"));
    EXPECT_FALSE(fs::exists(fs::path(sandbox.path()).parent_path() / "evil.htm"));
  }
  EXPECT_EQ(server.TotalRequests(), 0);
}

}  // namespace
}  // namespace lanzhou
