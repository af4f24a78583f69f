/*
 * Tests how the report answers "what status did the capture see for this address": LookupKey folds
 * an address into one key, StatusOfLine cuts a status line down to its code and reason, and
 * CachedStatusLookup builds a callable from a map of address to status line that answers through
 * that same key. The last test fixes which record wins when two addresses fold into one key, so
 * the answer never hangs on the map's iteration order.
 */
#include "report/cached_status.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "runtime/gbk.h"

namespace lanzhou::report {
namespace {

TEST(LookupKey, GivesOneFormForAddressesABrowserTreatsAlike) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"http://site.test/a.png", "//site.test/a.png"},
      {"HTTPS://Site.Test/a.png", "//site.test/a.png"},
      {"http://site.test:80/a.png#part", "//site.test/a.png"},
      {"https://site.test:443/a.png", "//site.test/a.png"},
      {"http://site.test:8080/a.png", "//site.test:8080/a.png"},
      {"http://site.test", "//site.test/"},
      {"http://site.test?x=1", "//site.test/?x=1"},
      {"  http://site.test/A.PNG?Q=1 ", "//site.test/A.PNG?Q=1"},  // path and query as written
      {"ftp://site.test/a", "ftp://site.test/a"},
      {"/d/a.png", "/d/a.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupKey(c.address), c.key) << c.address;
}

// Text after a leading HTTP version, in any case, is kept and trimmed; a line with nothing after
// the version, or one that is no status line, comes back as it is, and blank input gives empty.
TEST(StatusOfLine, KeepsTheCodeAndReason) {
  const struct {
    const char* line;
    const char* status;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", "404 Not Found"},
      {"HTTP/1.0 200 OK ", "200 OK"},
      {"http/1.1 301", "301"},
      {"HTTP/1.1", "HTTP/1.1"},
      {"  ", ""},
      {"Content-Type: text/html", "Content-Type: text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusOfLine(c.line), c.status) << c.line;
}

TEST(CachedStatusLookup, AnswersForTheRecordsOfTheRunOnly) {
  // An empty record map gives an empty lookup, so a caller can test it before calling.
  EXPECT_FALSE(CachedStatusLookup({}));
  // Records are held as GBK, built here with GbkFromUtf8, while the lookup is asked and answers in
  // UTF-8, so the Chinese path and reason below must pass a conversion both ways.
  const std::unordered_map<Text, Text> records = {
      {"http://site.test/gone.png", "HTTP/1.1 404 Not Found"},
      {"https://cdn.test/lib.js", "HTTP/1.1 200 OK"},
      {GbkFromUtf8("http://site.test/中文.htm"), GbkFromUtf8("HTTP/1.1 410 已删除")},
      {"http://site.test/no-status.htm", ""},
  };
  StatusLookup lookup = CachedStatusLookup(records);
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup("http://site.test/gone.png"), "404 Not Found");
  // Host case, default port 80 and the fragment all fold away in the key, so this reaches the
  // gone.png record.
  EXPECT_EQ(lookup("http://SITE.test:80/gone.png#x"), "404 Not Found");
  EXPECT_EQ(lookup("http://cdn.test/lib.js"), "200 OK");  // the copy keeps no scheme
  EXPECT_EQ(lookup("http://site.test/中文.htm"), "410 已删除");
  // A record with an empty status line answers empty, the same as an address with no record at
  // all.
  EXPECT_EQ(lookup("http://site.test/no-status.htm"), "");
  EXPECT_EQ(lookup("http://site.test/other.png"), "");
}

TEST(CachedStatusLookup, AddressesThatMeetInOneKeyGiveTheSameAnswerEachTime) {
  // The address that sorts first ("http:" before "https:") counts, whatever the order the
  // records were read in.
  std::unordered_map<Text, Text> records;
  records.emplace("https://site.test/a.png", "HTTP/1.1 404 Not Found");
  records.emplace("http://site.test/a.png", "HTTP/1.1 200 OK");
  std::unordered_map<Text, Text> reversed;
  reversed.emplace("http://site.test/a.png", "HTTP/1.1 200 OK");
  reversed.emplace("https://site.test/a.png", "HTTP/1.1 404 Not Found");
  // Both maps answer "200 OK" from the http record, even when asked with the https address whose
  // own record says 404.
  EXPECT_EQ(CachedStatusLookup(records)("http://site.test/a.png"), "200 OK");
  EXPECT_EQ(CachedStatusLookup(reversed)("https://site.test/a.png"), "200 OK");
}

}  // namespace
}  // namespace lanzhou::report
