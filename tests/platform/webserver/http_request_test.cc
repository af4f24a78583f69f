/*
 * Checks ParseRequestHead, which takes the bytes received so far and reports a complete head, a
 * need for more, or a refusal with an HTTP status. A complete parse gives the head's length and
 * the request fields: method, raw path, optional query, minor version, keep-alive, the conditional
 * and range headers, and whether a body follows.
 */
#include "platform/webserver/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace lanzhou::webserver {
namespace {

using namespace std::string_literals;

// The path keeps its percent escapes undecoded, and the query starts after the first ?. So /x?
// gives an empty query while a path with no ? gives none; bare LF line ends are accepted too.
TEST(ParseRequestHeadTest, ReadsTheRequestLineAsSent) {
  const struct {
    std::string head;
    const char* method;
    const char* path;
    std::optional<std::string> query;
    int minor;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "GET", "/", std::nullopt, 1},
      {"HEAD /a%2e%2e/b HTTP/1.0\r\n\r\n", "HEAD", "/a%2e%2e/b", std::nullopt, 0},
      {"GET /list.asp?id=2&x HTTP/1.1\r\n\r\n", "GET", "/list.asp", "id=2&x", 1},
      {"GET /x? HTTP/1.1\r\n\r\n", "GET", "/x", "", 1},
      {"GET /a?b?c HTTP/1.1\n\n", "GET", "/a", "b?c", 1},
      {"POST /form HTTP/1.1\r\nHost: x\r\n\r\n", "POST", "/form", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    ParsedHead parsed = ParseRequestHead(c.head);
    ASSERT_EQ(parsed.status, HeadStatus::kComplete) << c.head;
    EXPECT_EQ(parsed.head_length, c.head.size()) << c.head;
    EXPECT_EQ(parsed.request.method, c.method) << c.head;
    EXPECT_EQ(parsed.request.path, c.path) << c.head;
    EXPECT_EQ(parsed.request.query, c.query) << c.head;
    EXPECT_EQ(parsed.request.minor_version, c.minor) << c.head;
  }
}

// HTTP/1.1 keeps the connection and 1.0 does not, unless a Connection value, read in any case,
// says close or keep-alive; any other value, such as Upgrade, turns keep-alive off.
TEST(ParseRequestHeadTest, KeepAliveFollowsTheVersionUnlessConnectionSaysOtherwise) {
  const struct {
    const char* head;
    bool keep_alive;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nconnection:CLOSE\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: Upgrade\r\n\r\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRequestHead(c.head).request.keep_alive, c.keep_alive) << c.head;
}

// Header names match in any case and values lose surrounding space. A body is noticed from a
// nonzero Content-Length, so 00 means none, or from Transfer-Encoding.
TEST(ParseRequestHeadTest, KeepsTheConditionalHeadersAndNoticesABody) {
  ParsedHead parsed = ParseRequestHead(
      "GET /a HTTP/1.1\r\nrange:  bytes=1-2 \r\nIf-None-Match: \"x\"\r\n"
      "If-Modified-Since: Sun, 13 Dec 2026 02:58:49 GMT\r\nIF-RANGE: \"x\"\r\n"
      "Content-Length: 5\r\n\r\nhello");
  ASSERT_EQ(parsed.status, HeadStatus::kComplete);
  EXPECT_EQ(parsed.request.range, "bytes=1-2");
  EXPECT_EQ(parsed.request.if_none_match, "\"x\"");
  EXPECT_EQ(parsed.request.if_modified_since, "Sun, 13 Dec 2026 02:58:49 GMT");
  EXPECT_EQ(parsed.request.if_range, "\"x\"");
  EXPECT_TRUE(parsed.request.has_body);
  EXPECT_FALSE(ParseRequestHead("GET / HTTP/1.1\r\nContent-Length: 00\r\n\r\n").request.has_body);
  EXPECT_TRUE(
      ParseRequestHead("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n").request.has_body);
}

// head_length stops at the first empty line, so the rest of the buffer is the next pipelined
// request.
TEST(ParseRequestHeadTest, APipelinedHeadEndsAtItsEmptyLine) {
  const std::string two = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
  ParsedHead first = ParseRequestHead(two);
  ASSERT_EQ(first.status, HeadStatus::kComplete);
  EXPECT_EQ(first.request.path, "/a");
  EXPECT_EQ(ParseRequestHead(two.substr(first.head_length)).request.path, "/b");
}

// A head stays incomplete until its empty line arrives, however much of it is present.
TEST(ParseRequestHeadTest, WaitsForTheRestOfAHead) {
  for (const char* part :
       {"", "GE", "GET / HTTP/1.1", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nA: b\r\n"})
    EXPECT_EQ(ParseRequestHead(part).status, HeadStatus::kIncomplete) << part;
}

// Versions other than HTTP/1.0 and 1.1 get 505. A head over kRequestHeadLimit gets 431 whether or
// not its end arrived. Other malformed request lines or headers get 400, among them absolute
// targets, NUL bytes, folded lines and negative lengths.
TEST(ParseRequestHeadTest, RefusesWhatIsNoHttp1Head) {
  const struct {
    std::string head;
    int status;
  } cases[] = {
      {"GET /\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTTP/1.2\r\n\r\n", 505},
      {"GET / FTP/1.0\r\n\r\n", 400},
      {"GET http://host/ HTTP/1.1\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"G@T / HTTP/1.1\r\n\r\n", 400},
      {"GET /a\0/../b HTTP/1.1\r\n\r\n"s, 400},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"\r\n\r\n", 400},
      {"GET /" + std::string(kRequestHeadLimit, 'a'), 431},
      {"GET / HTTP/1.1\r\nA: " + std::string(kRequestHeadLimit, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) {
    ParsedHead parsed = ParseRequestHead(c.head);
    EXPECT_EQ(parsed.status, HeadStatus::kBad) << c.head.substr(0, 40);
    EXPECT_EQ(parsed.bad_status, c.status) << c.head.substr(0, 40);
  }
}

}  // namespace
}  // namespace lanzhou::webserver
