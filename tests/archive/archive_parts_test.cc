// The archive's small parts: index keys (the expected keys are what warcio's own indexer
// gives for these addresses), archived response heads, WARC dates and status lines.
#include <gtest/gtest.h>

#include "archive/cdxj.h"
#include "archive/http_head.h"
#include "archive/warc_time.h"

namespace lanzhou {
namespace {

// The key reverses the host's labels, drops the default port and keeps any other, lower-cases,
// resolves dot segments, sorts the query's parameters and percent-encodes spaces. It also drops
// the user, the fragment and an empty query, and leaves an ftp address as it is.
TEST(SurtKeyTest, MatchesTheCommonIndexersKeys) {
  const struct {
    const char* url;
    const char* key;
  } cases[] = {
      {"http://www.site.test/", "test,site)/"},
      {"https://WWW.Example.com:443/A/B?z=1&a=2", "com,example,www)/a/b?a=2&z=1"},
      {"http://www2.example.com:8080/x/../y/./z", "com,example:8080)/y/z"},
      {"http://example.com", "com,example)/"},
      {"http://example.com/a b?q=x y", "com,example)/a%20b?q=x%20y"},
      {"ftp://x/y", "ftp://x/y"},
      {"http://example.com/?", "com,example)/"},
      {"http://user@www.example.com/p#frag", "com,example,www)/p"},
      {"http://example.com/%7Efoo", "com,example)/%7efoo"},
  };
  for (const auto& c : cases) EXPECT_EQ(SurtKey(c.url), c.key) << c.url;
}

TEST(CdxjLineTest, FieldsInTheIndexersOrderWithEmptyOnesLeftOut) {
  // The empty mime is left out of the JSON. The quotes in the address become %22 in the key and \"
  // in the url field, and the numbers are written as JSON strings.
  CdxjEntry entry{.url = "http://a.test/\"q\"",
                  .timestamp = "20270115080001",
                  .mime = "",
                  .digest = "ab",
                  .length = 10,
                  .offset = 200,
                  .filename = "x.warc.gz"};
  entry.status = 302;
  EXPECT_EQ(
      CdxjLine(entry),
      "test,a)/%22q%22 20270115080001 {\"url\":\"http://a.test/\\\"q\\\"\",\"status\":\"302\","
      "\"digest\":\"ab\",\"length\":\"10\",\"offset\":\"200\",\"filename\":\"x.warc.gz\"}\n");
}

// The stored head is rewritten to describe a stored, decoded body. The encodings are renamed with
// X-Orig-, and Content-Length takes the stored size and goes last. LF ends become CRLF, and lines
// without a colon and anything after the blank line are dropped. A missing or unreadable status
// line becomes HTTP/1.1 200 OK.
TEST(ArchivedResponseHeadTest, DescribesTheStoredBody) {
  const struct {
    const char* stored;
    uint64_t size;
    const char* archived;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n", 5,
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n"},
      // Bodies are stored decoded: the encodings are kept under other names, the length is
      // the stored one.
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"
       "Content-Length: 99\r\nETag: \"x\"\r\n\r\n",
       12,
       "HTTP/1.1 200 OK\r\nX-Orig-Content-Encoding: gzip\r\nX-Orig-Transfer-Encoding: chunked\r\n"
       "ETag: \"x\"\r\nContent-Length: 12\r\n\r\n"},
      // A foreign cache's extra data after the head, LF line ends, a line without a colon.
      {"HTTP/1.0 404 Not Found\nServer: x\nbroken line\n\n~U:user\r\n", 0,
       "HTTP/1.0 404 Not Found\r\nServer: x\r\nContent-Length: 0\r\n\r\n"},
      // No status line at all.
      {"", 3, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"},
      {"garbage\r\nA: b\r\n", 1, "HTTP/1.1 200 OK\r\nA: b\r\nContent-Length: 1\r\n\r\n"},
      // A stray CR inside a value cannot break the head.
      {"HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", 0,
       "HTTP/1.1 200 OK\r\nX: a b\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchivedResponseHead(c.stored, c.size), c.archived);
}

// Only a line starting with HTTP/ and carrying a three-digit code yields a number; a request line,
// four digits or letters give 0.
TEST(StatusCodeTest, ReadsOnlyStatusLines) {
  const std::pair<const char*, int> cases[] = {{"HTTP/1.1 200 OK", 200}, {"HTTP/1.0 302", 302},
                                               {"HTTP/1.1 2000 x", 0},   {"GET / HTTP/1.1", 0},
                                               {"HTTP/1.1 ab", 0},       {"", 0}};
  for (const auto& [line, code] : cases) EXPECT_EQ(StatusCodeOf(line), code) << line;
}

TEST(WarcDateTest, WritesAndReadsUtc) {
  EXPECT_EQ(WarcDate(1800000001), "2027-01-15T08:00:01Z");
  EXPECT_EQ(CdxTimestamp(1800000001), "20270115080001");
  // Missing parts count as zero. The minute form gives 1800000000, and a day alone gives its
  // midnight, 8 * 3600 seconds before the 08:00 of 1800000000. A year alone gives its first
  // second, and fractions of a second are dropped.
  const std::pair<const char*, int64_t> good[] = {{"2027-01-15T08:00:01Z", 1800000001},
                                                  {"2027-01-15T08:00:01.123456Z", 1800000001},
                                                  {"2027-01-15T08:00Z", 1800000000},
                                                  {"2027-01-15", 1800000000 - 8 * 3600},
                                                  {"1970", 0}};
  for (const auto& [text, seconds] : good) EXPECT_EQ(ParseWarcDate(text), seconds) << text;
  // An impossible month or hour, an offset other than Z, or no date at all parse to nothing.
  for (const char* bad : {"", "2027-13-01T00:00:00Z", "2027-01-15T08:00:01+01:00", "tomorrow",
                          "2027-01-15T25:00:00Z"}) {
    EXPECT_FALSE(ParseWarcDate(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace lanzhou
