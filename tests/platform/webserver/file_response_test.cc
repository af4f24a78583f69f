#include "platform/webserver/file_response.h"

#include <gtest/gtest.h>

#include <clocale>

namespace lanzhou::webserver {
namespace {

TEST(HttpDateTest, EnglishNamesInGmtWhateverTheLocale) {
  // A program with a window runs under the user's locale; dates on the wire never follow it.
  const char* previous = std::setlocale(LC_TIME, nullptr);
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

}  // namespace
}  // namespace lanzhou::webserver
