// Resources written with the cache writer come back from pasco.exe as the exact listing
// lines expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/platform/child_process.h"
#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Fixed UTC times keep the expected lines constant; they are listed as "08/25/2015 11:05:20" and
// "03/06/2015 09:24:44".
const CacheClock::time_point kAccessed = sys_days{year{2015} / 8 / 25} + 11h + 5min + 20s;
const CacheClock::time_point kModified = sys_days{year{2015} / 3 / 6} + 9h + 24min + 44s;

struct Resource {
  const char* address;
  const char* body;
  // The cache name is the base name plus [n], counting per base name: the second page.htm gets
  // [2], and a name that already holds [1] gets another.
  const char* file_name;  // expected cache name
};

TEST(UrlCacheRoundTrip, PascoListsWhatTheWriterStored) {
  testing::Sandbox box;
  const fs::path cache = fs::path(box.path()) / "Content.IE5";
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(cache, &status);
  ASSERT_TRUE(writer) << status.message;

  const Resource resources[] = {
      {"http://site/a/page.htm", "<p>hello</p>", "page[1].htm"},
      {"http://site/a/list.asp?id=1&x=%20", "list", "list[1].asp"},
      {"http://site/b/page.htm", "second page", "page[2].htm"},
      {"http://site/img/a[1].gif", "GIF89a", "a[1][1].gif"},
      {"http://site/a/", "index", "index[1].htm"},
  };
  // The first listing line names the index path exactly as the writer reports it.
  std::string expected = "History File: " + writer->index_path().string() +
                         "\r\n\r\n"
                         "TYPE\tURL\tMODIFIED TIME\tACCESS TIME\tFILENAME\tDIRECTORY\tHTTP "
                         "HEADERS\r\n";
  for (const Resource& r : resources) {
    CachedResponse response;
    response.status_line = "HTTP/1.1 200 OK";
    // The stored headers describe the stored, decoded body.
    response.headers = {{"Content-Type", "text/html"},
                        {"Content-Encoding", "gzip"},
                        {"Content-Length", "999"},
                        {"Transfer-Encoding", "chunked"},
                        {"ETag", "\"x\""}};
    response.body = r.body;
    response.accessed = kAccessed;
    response.last_modified = kModified;
    StoredEntry stored;
    status = writer->AddUrl(r.address, response, &stored);
    ASSERT_TRUE(status.ok()) << r.address << ": " << status.message;
    EXPECT_EQ(stored.file_name, r.file_name) << r.address;
    // The stored file holds exactly the body.
    EXPECT_EQ(box.Read(fs::relative(stored.path, box.path()).string()), r.body) << r.address;
    // Modified time comes before access time, as in the column header.
    expected += std::string("URL \t") + r.address + "\t03/06/2015 09:24:44\t08/25/2015 11:05:20\t" +
                r.file_name + "\t" + stored.folder +
                "\tHTTP/1.1 200 OK  Content-Type: text/html  ETag: \"x\"  Content-Length: " +
                std::to_string(std::string(r.body).size()) + "    \r\n";
  }
  ASSERT_TRUE(writer->AddRedirect("http://site/old", "http://site/a/page.htm").ok());
  // A redirect has empty time, file, directory and header fields.
  expected += "REDR\thttp://site/old\t\t\t\t\t\r\n";

  const auto run = testing::RunProgram({LANZHOU_PASCO_EXE, writer->index_path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The whole output is compared, so record order and count must match too.
  EXPECT_EQ(run.out, expected);
}

TEST(UrlCacheRoundTrip, ControlAndHighBytesShowAsBlanksAndUnsetTimesAsEmptyFields) {
  testing::Sandbox box;
  CacheStatus status;
  auto writer = UrlCacheWriter::Open(fs::path(box.path()) / "c", &status);
  ASSERT_TRUE(writer) << status.message;
  CachedResponse response;
  response.status_line = "HTTP/1.0 404 Not\tFound";
  response.headers = {{"X-Name", "caf\xc3\xa9"}};
  response.body = "";
  response.accessed = kAccessed;
  StoredEntry stored;
  // \x01 and \xb0 become '_' in the file name and blanks in the listing, and the two bytes of "é"
  // become two blanks.
  ASSERT_TRUE(writer->AddUrl("http://site/\x01q\xb0.txt", response, &stored).ok());
  EXPECT_EQ(stored.file_name, "_q_[1].txt");

  const auto run = testing::RunProgram({LANZHOU_PASCO_EXE, writer->index_path().string()});
  // No modified time was set, so that field is empty, and the tab in the status line shows as a
  // blank.
  const std::string line = "URL \thttp://site/ q .txt\t\t08/25/2015 11:05:20\t_q_[1].txt\t" +
                           stored.folder +
                           "\tHTTP/1.0 404 Not Found  X-Name: caf    Content-Length: 0    \r\n";
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
}

}  // namespace
}  // namespace lanzhou
