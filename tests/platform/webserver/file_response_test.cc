/*
 * Exercises what answers a request for a file: formatting and parsing HTTP dates, building the
 * header block for a whole file, deciding whether the client's copy is current, and FileAnswer,
 * which picks 200, 206, 304 or 416. An Answer holds header bytes and may also name an open file
 * with an offset and length for the body; the fixture reads these back to compare them.
 */
#include "platform/webserver/file_response.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>

#include "tests/support/sandbox.h"

namespace lanzhou::webserver {
namespace {

TEST(HttpDateTest, EnglishNamesInGmtWhateverTheLocale) {
  // A program with a window runs under the user's locale; dates on the wire never follow it.
  const char* previous = std::setlocale(LC_TIME, nullptr);
  // The previous name is copied because the pointer setlocale returns may be overwritten by the
  // next call; it is restored at the end.
  std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_TIME, "zh_CN.UTF-8");
  const struct {
    std::time_t when;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1797130729, "Sun, 13 Dec 2026 02:58:49 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpDate(c.when), c.text) << c.when;
  std::setlocale(LC_TIME, saved.c_str());
}

// Only the exact form HttpDate writes is read back. Missing GMT, a foreign month, day 32, hour 24,
// the dashed weekday form, UTC or a non-digit day all give nothing.
TEST(HttpDateTest, ReadsBackWhatItWritesAndNothingElse) {
  for (std::time_t when : {std::time_t(0), std::time_t(951782400), std::time_t(1797130729)})
    EXPECT_EQ(ParseHttpDate(HttpDate(when)), when) << when;
  for (const char* text : {"", "Sun, 13 Dec 2026 02:58:49", "Sun, 13 Dez 2026 02:58:49 GMT",
                           "Sun, 32 Dec 2026 02:58:49 GMT", "Sun, 13 Dec 2026 24:58:49 GMT",
                           "Sunday, 13-Dec-26 02:58:49 GMT", "Sun, 13 Dec 2026 02:58:49 UTC",
                           "Sun, 1x Dec 2026 02:58:49 GMT"})
    EXPECT_FALSE(ParseHttpDate(text).has_value()) << text;
}

// The tag is the modification time in hex, with 1797130729 being 6b1e09e9, then a dot and the
// size. Date comes from the now argument, the flag picks keep-alive or close, and the only empty
// line ends the block.
TEST(WholeFileHeadersTest, OneBlockEndedByAnEmptyLine) {
  struct stat file {};
  file.st_size = 1708;
  file.st_mtime = 1797130729;
  std::string headers = WholeFileHeaders("text/html", file, 1797130800, true);
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(headers.ends_with("\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_EQ(headers.find("\r\n\r\n"), headers.size() - 4);
  for (const char* line :
       {"\r\nContent-Type: text/html\r\n", "\r\nContent-Length: 1708\r\n",
        "\r\nEtag: \"6b1e09e9.1708\"\r\n", "\r\nLast-Modified: Sun, 13 Dec 2026 02:58:49 GMT\r\n",
        "\r\nDate: Sun, 13 Dec 2026 03:00:00 GMT\r\n"})
    EXPECT_NE(headers.find(line), std::string::npos) << line;
  EXPECT_TRUE(WholeFileHeaders("text/html", file, 0, false).ends_with("Connection: close\r\n\r\n"));
}

// Wraps header lines, each ending in CRLF, in a GET request line and the closing empty line, and
// expects a complete parse.
HttpRequest Get(const std::string& headers) {
  ParsedHead parsed = ParseRequestHead("GET /f HTTP/1.1\r\n" + headers + "\r\n");
  EXPECT_EQ(parsed.status, HeadStatus::kComplete) << headers;
  return parsed.request;
}

// A present If-None-Match decides alone: a matching tag, weak or in a list, or * makes the copy
// current, and a mismatch makes it stale even when the date matches. Without it, an
// If-Modified-Since at or after the modification time counts as current; an earlier or unreadable
// date does not.
TEST(ClientCopyIsCurrentTest, TheTagDecidesFirstThenTheDate) {
  struct stat file {};
  file.st_size = 1708;
  file.st_mtime = 1797130729;  // Sun, 13 Dec 2026 02:58:49 GMT; tag "6b1e09e9.1708"
  const struct {
    const char* headers;
    bool current;
  } cases[] = {
      {"", false},
      {"If-None-Match: \"6b1e09e9.1708\"\r\n", true},
      {"If-None-Match: \"a\", W/\"6b1e09e9.1708\"\r\n", true},
      {"If-None-Match: *\r\n", true},
      {"If-None-Match: \"6b1e09e9.1709\"\r\n", false},
      {"If-None-Match: \"other\"\r\nIf-Modified-Since: Sun, 13 Dec 2026 02:58:49 GMT\r\n", false},
      {"If-Modified-Since: Sun, 13 Dec 2026 02:58:49 GMT\r\n", true},
      {"If-Modified-Since: Sun, 13 Dec 2026 03:00:00 GMT\r\n", true},
      {"If-Modified-Since: Sun, 13 Dec 2026 02:58:48 GMT\r\n", false},
      {"If-Modified-Since: yesterday\r\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClientCopyIsCurrent(Get(c.headers), file), c.current) << c.headers;
}

// FileAnswer on a file of the test's own.
class FileAnswerTest : public ::testing::Test {
 protected:
  // Fills 100 KiB with a repeating alphabet, so a slice from a wrong offset usually differs from
  // the expected one.
  void SetUp() override {
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = char('a' + i % 26);
    box_.Write("f", content_);
  }

  // Saves the file's entity tag for the If-None-Match cases; a missing answer fails the test and
  // becomes an empty Answer.
  Answer AnswerFor(const std::string& headers, bool head_only = false) {
    int fd = open(box_.Native("f").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    tag_ = EntityTag(st);
    std::optional<Answer> answer = FileAnswer(Get(headers), fd, st, "text/plain", head_only, 0);
    EXPECT_TRUE(answer.has_value()) << headers;
    return answer ? std::move(*answer) : Answer();
  }

  // The headers of an answer and its body, read from its block or from its open file.
  static std::pair<std::string, std::string> Split(const Answer& answer) {
    // Headers end at the first empty line. The body is what follows them in the byte block or,
    // when a file is attached, file_length bytes read at file_offset instead.
    size_t end = answer.bytes().find("\r\n\r\n") + 4;
    std::string body = answer.bytes().substr(end);
    if (answer.file() >= 0) {
      body.resize(size_t(answer.file_length()));
      EXPECT_EQ(pread(answer.file(), body.data(), body.size(), answer.file_offset()),
                ssize_t(body.size()));
    }
    return {answer.bytes().substr(0, end), body};
  }

  testing::Sandbox box_;
  std::string content_ = std::string(100 * 1024, ' ');
  std::string tag_;
};

TEST_F(FileAnswerTest, WholePartCurrentAndBeyondTheEnd) {
  AnswerFor("");
  // AnswerFor was called once above so tag_ is set before these headers copy it. A suffix of 70000
  // on 102400 bytes starts at offset 32400, a start of 200000 lies past the end, and a matching
  // tag gives 304 even alongside a Range.
  const struct {
    std::string headers;
    const char* status_line;
    std::string body;
  } cases[] = {
      {"", "HTTP/1.1 200 OK", content_},
      {"Range: bytes=10-19\r\n", "HTTP/1.1 206 Partial Content", content_.substr(10, 10)},
      {"Range: bytes=-70000\r\n", "HTTP/1.1 206 Partial Content",
       content_.substr(content_.size() - 70000)},
      {"Range: bytes=200000-\r\n", "HTTP/1.1 416 Range Not Satisfiable", ""},
      {"If-None-Match: " + tag_ + "\r\n", "HTTP/1.1 304 Not Modified", ""},
      {"If-None-Match: " + tag_ + "\r\nRange: bytes=1-2\r\n", "HTTP/1.1 304 Not Modified", ""},
  };
  for (const auto& c : cases) {
    auto [headers, body] = Split(AnswerFor(c.headers));
    EXPECT_TRUE(headers.starts_with(std::string(c.status_line) + "\r\n")) << headers;
    EXPECT_TRUE(body == c.body) << c.headers << ": " << body.size() << " bytes";
    if (!c.body.empty()) {
      EXPECT_NE(headers.find("\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n"),
                std::string::npos)
          << headers;
    }
  }
}

// A HEAD answer, for the whole file or for a range, is only the header block and names no file.
TEST_F(FileAnswerTest, HeadGetsTheHeadersWithoutTheBody) {
  for (const char* headers : {"", "Range: bytes=10-19\r\n"}) {
    Answer answer = AnswerFor(headers, true);
    EXPECT_TRUE(answer.bytes().ends_with("\r\n\r\n")) << headers;
    EXPECT_EQ(answer.file(), -1) << headers;
  }
}

// A request announcing a body makes the answer close the connection, both in its flag and in a
// Connection: close header; a request without one keeps it open.
TEST_F(FileAnswerTest, ABodyThatWouldLeaveTheConnectionClosesIt) {
  EXPECT_FALSE(AnswerFor("").close_after());
  Answer with_body = AnswerFor("Content-Length: 3\r\n");
  EXPECT_TRUE(with_body.close_after());
  EXPECT_NE(with_body.bytes().find("\r\nConnection: close\r\n"), std::string::npos);
}

TEST_F(FileAnswerTest, AFileThatShrankBelowItsSizeGivesNoAnswer) {
  int fd = open(box_.Native("f").c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  fstat(fd, &st);
  // The stat still records the old size, so once the file is cut to 10 bytes FileAnswer gives
  // nothing for a range the file no longer holds.
  ASSERT_EQ(truncate(box_.Native("f").c_str(), 10), 0);
  EXPECT_FALSE(FileAnswer(Get("Range: bytes=0-99\r\n"), fd, st, "text/plain", false, 0));
}

}  // namespace
}  // namespace lanzhou::webserver
