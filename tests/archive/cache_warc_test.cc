// A browser cache written as a WARC file and its CDXJ index, checked by readers we did not
// write (warcio, gzip -t).
#include "archive/cache_warc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/cache_entries.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/archive/archive_checks.h"
#include "tests/support/file_tree.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::CheckWithWarcio;
using testing::ExpectValidWarc;
using testing::LinesOf;
using testing::Sandbox;

// Binary bytes with a NUL, so the length 28 is given to keep what follows it; the body also holds
// a CRLF CRLF, which the WARC must carry as body.
const std::string kGif("GIF89a\0\x01\x02\xff binary\r\n\r\nbody", 28);

class CacheWarcTest : public ::testing::Test {
 protected:
  // Each test gets an empty sandbox with a cache writer opened on its cache directory.
  CacheWarcTest() : cache(sandbox.Native("cache")), warc(sandbox.Native("site.warc.gz")) {
    CacheStatus status;
    writer = UrlCacheWriter::Open(cache, &status);
    EXPECT_TRUE(writer) << status.message;
  }

  StoredEntry Add(const std::string& address, const std::string& body, const std::string& type,
                  int second, bool page = false) {
    CachedResponse response;
    response.page = page;
    response.headers = {{"Content-Type", type}, {"Server", "test"}};
    response.body = body;
    // Access times are 1800000000 plus `second`, which orders the captures: second 1 gives the CDX
    // timestamp ending 080001.
    response.accessed = CacheClock::time_point(std::chrono::seconds(1800000000 + second));
    StoredEntry stored;
    const CacheStatus status = writer->AddUrl(address, response, &stored);
    EXPECT_TRUE(status.ok()) << status.message;
    return stored;
  }

  // A page, a style sheet, an image, the same image under another address, an empty file,
  // a redirect to the page and one to an address the cache does not hold.
  void WriteSite() {
    // Redirects are added before and after the stored entries; their place in file order decides
    // ties once they take their targets' times.
    writer->AddRedirect("http://www.site.test/old", "http://www.site.test/");
    Add("http://www.site.test/", "<html><a href=\"/a.css\">x</a></html>", "text/html", 1);
    Add("http://www.site.test/a.css", "body{}", "text/css; charset=utf-8", 2);
    Add("http://www.site.test/img/logo.gif", kGif, "image/gif", 3);
    // The same image bytes under another address, with query parameters out of order: the file's
    // index line marks it warc/revisit, and its key sorts them as a=1&b=2.
    Add("http://cdn.site.test:8080/copy.gif?b=2&a=1", kGif, "image/gif", 4);
    Add("http://www.site.test/empty.txt", "", "text/plain", 5);
    writer->AddRedirect("http://www.site.test/gone", "http://elsewhere.test/");
  }

  WarcResult Write() {
    CacheEntries entries;
    std::string error;
    // Reads back what the writer stored and writes it to site.warc.gz; both steps must succeed.
    EXPECT_TRUE(ReadCacheEntries(cache.string(), &entries, &error)) << error;
    WarcResult result;
    const WarcOptions options{"http://www.site.test/", "lanzhou-harvest 2.0", "site.warc.gz"};
    EXPECT_TRUE(WriteCacheWarc(entries, options, warc, &result, &error)) << error;
    return result;
  }

  Sandbox sandbox;
  fs::path cache;
  std::string warc;
  std::unique_ptr<UrlCacheWriter> writer;
};

TEST_F(CacheWarcTest, EveryRecordReadsAndVerifiesWithWarcio) {
  SKIP_WITHOUT_WARCIO();
  WriteSite();
  const WarcResult result = Write();
  const testing::WarcioReport report = ExpectValidWarc(warc, result.index);
  // warcinfo, then each response or revisit with its request, in capture order; redirects
  // take the time of their target (the unknown one the earliest) and keep file order.
  const std::vector<std::string> types = {
      "warcinfo", "response", "request", "response", "request", "response", "request", "response",
      "request",  "response", "request", "revisit",  "request", "response", "request"};
  EXPECT_EQ(report.Types(), types) << report.output;
  // Fifteen records: a warcinfo and seven pairs. By time, gone (unknown target, earliest) comes
  // first, then old and the page (both second 1, in file order), a.css, logo.gif, the copy as a
  // revisit, and empty.txt.
  EXPECT_EQ(result.records, types.size());
  EXPECT_TRUE(result.skipped.empty());
}

TEST_F(CacheWarcTest, IndexLinesCarryTheMembersAndAreSorted) {
  WriteSite();
  const WarcResult result = Write();
  // One index line per response or revisit: five stored bodies and two redirects.
  ASSERT_EQ(result.index.size(), 7u);
  EXPECT_TRUE(std::is_sorted(result.index.begin(), result.index.end()));
  // ")" sorts before ",": the site's own records come before its sub-domain's.
  EXPECT_EQ(result.index[0].substr(0, 27), "test,site)/ 20270115080001 ");
  const std::string copy =
      "test,site,cdn:8080)/copy.gif?a=1&b=2 20270115080004 {\"url\":\"http://cdn.site.test:8080/"
      "copy.gif?b=2&a=1\",\"mime\":\"warc/revisit\",\"status\":\"200\",\"digest\":\"";
  // The copy's key puts cdn after site, so its line comes last; its duplicate body is indexed with
  // mime warc/revisit.
  EXPECT_EQ(result.index[6].substr(0, copy.size()), copy);
  // Each member, decompressed alone from its offset, is one whole record.
  std::ifstream in(warc, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& line : result.index) {
    // 10 is the length of the "offset":" and "length":" markers, so stoull starts at the number
    // and stops at the closing quote.
    const size_t offset = std::stoull(line.substr(line.find("\"offset\":\"") + 10));
    const size_t length = std::stoull(line.substr(line.find("\"length\":\"") + 10));
    ASSERT_LE(offset + length, bytes.size());
    // Written alone so gzip -dc reads just this member, which must start a record and end with its
    // closing CRLFs.
    sandbox.Write("member.gz", bytes.substr(offset, length));
    const testing::CommandResult member =
        testing::RunShell("gzip -dc " + testing::Quoted(sandbox.Native("member.gz")));
    EXPECT_EQ(member.status, 0) << line;
    EXPECT_EQ(member.out.rfind("WARC/1.1\r\n", 0), 0u) << line;
    EXPECT_EQ(member.out.substr(member.out.size() - 4), "\r\n\r\n") << line;
  }
}

TEST_F(CacheWarcTest, PagesAreTheHtmlResponsesOfAForeignCache) {
  WriteSite();
  const WarcResult result = Write();
  // Only the HTML entry is a page; the redirects, the style sheet and the images are not.
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_EQ(result.pages[0].url, "http://www.site.test/");
  EXPECT_EQ(result.pages[0].date, "2027-01-15T08:00:01Z");
}

TEST_F(CacheWarcTest, PagesAreTheDocumentsTheRecorderMarked) {
  // When the recorder marks pages, only marked documents count: frame.htm is HTML but unmarked, so
  // it is no page.
  Add("http://www.site.test/", "<iframe src=\"/frame.htm\">", "text/html", 1, true);
  Add("http://www.site.test/frame.htm", "<p>in a frame</p>", "text/html", 2);
  Add("http://www.site.test/next.htm", "<p>next</p>", "text/html", 3, true);
  CacheEntries entries;
  std::string error;
  ASSERT_TRUE(ReadCacheEntries(cache.string(), &entries, &error)) << error;
  // The mark is no part of the stored headers.
  for (const CacheEntry& entry : entries.entries) {
    EXPECT_EQ(entry.head.find("~P"), std::string::npos) << entry.head;
    // Every head still ends with its blank line.
    EXPECT_EQ(entry.head.substr(entry.head.size() - 4), "\r\n\r\n");
  }
  const WarcResult result = Write();
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_EQ(result.pages[0].url, "http://www.site.test/");
  EXPECT_EQ(result.pages[1].url, "http://www.site.test/next.htm");
}

TEST_F(CacheWarcTest, ABodyMissingFromTheCacheIsSkippedAndNamed) {
  SKIP_WITHOUT_WARCIO();
  Add("http://www.site.test/", "<html></html>", "text/html", 1);
  const StoredEntry gone = Add("http://www.site.test/gone.gif", kGif, "image/gif", 2);
  fs::remove(gone.path);
  // With the body file replaced by a link, the entry is skipped and named; the WARC keeps the
  // warcinfo and the page's response and request, three records.
  fs::create_symlink("/etc/passwd", gone.path);  // a link in its place is not followed
  const WarcResult result = Write();
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0],
            "http://www.site.test/gone.gif (the stored file is missing or no file)");
  EXPECT_EQ(ExpectValidWarc(warc, result.index).records.size(), 3u);
}

TEST_F(CacheWarcTest, AFailedWriteLeavesTheTargetAsItWas) {
  WriteSite();
  // 3 MiB of seeded random bytes hardly compress, so the gzip output passes the 1 MiB limit set
  // below.
  std::string noise(3 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  Add("http://www.site.test/big.bin", noise, "application/octet-stream", 6);
  CacheEntries entries;
  std::string error;
  ASSERT_TRUE(ReadCacheEntries(cache.string(), &entries, &error));
  sandbox.Write("keep.warc.gz", "old");
  // A file-size limit makes the writes fail part way, as a full disk would.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
  // process.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  WarcResult result;
  const bool written = WriteCacheWarc(entries, {"http://www.site.test/", "t", "keep.warc.gz"},
                                      sandbox.Native("keep.warc.gz"), &result, &error);
  // The old limit comes back before any expectation is checked, so a failure cannot leave later
  // tests limited.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(written);
  EXPECT_EQ(error.rfind("cannot write " + sandbox.Native("keep.warc.gz"), 0), 0u) << error;
  EXPECT_TRUE(sandbox.Read("keep.warc.gz") == "old");
  size_t archives = 0;
  // Any file whose name starts with keep.warc.gz counts, so a partial file left beside the target
  // would make the count 2.
  for (const auto& [name, content] : testing::FilesBelow(sandbox.path())) {
    archives += name.rfind("keep.warc.gz", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(archives, 1u);  // no unfinished file left beside it
}

TEST_F(CacheWarcTest, ANonIndexIsRefused) {
  // An index.dat of 20000 x bytes is refused with a message naming its path.
  sandbox.Write("cache2/index.dat", std::string(20000, 'x'));
  CacheEntries entries;
  std::string error;
  EXPECT_FALSE(ReadCacheEntries(sandbox.Native("cache2"), &entries, &error));
  EXPECT_EQ(error, sandbox.Native("cache2") + "/index.dat is not a browser cache index");
}

}  // namespace
}  // namespace lanzhou
