// How long a 429 or 503 asks the crawl to wait: delay-seconds and the three HTTP date forms,
// relative to the time it is read, with nonsense and absurd waits held in bounds.
#include "platform/browser/crawl_retry_after.h"

#include <gtest/gtest.h>

#include <string>

namespace lanzhou {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT, the example date of the HTTP standard.
constexpr std::time_t kExampleDate = 784111777;

TEST(CrawlRetryAfterTest, SecondsAndDatesRelativeToNow) {
  const struct {
    const char* value;
    std::time_t now;
    int seconds;
  } cases[] = {
      {"120", kExampleDate, 120},
      {"  7 ", kExampleDate, 7},
      {"0", kExampleDate, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate - 30, 30},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kExampleDate - 30, 30},
      {"Sun Nov  6 08:49:37 1994", kExampleDate - 30, 30},
      {"sun, 06 NOV 1994 08:49:37 gmt", kExampleDate - 1, 1},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExampleDate + 500, 0},  // already past
      {"Fri, 31 Dec 1999 23:59:59 GMT", kExampleDate, kLongestRetryAfter},
      {"99999999999999999999999", kExampleDate, kLongestRetryAfter},
      {"86401", kExampleDate, kLongestRetryAfter},
      {"86400", kExampleDate, 86400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RetryAfterSeconds(c.value, c.now), c.seconds) << c.value;
  }
}

TEST(CrawlRetryAfterTest, ValuesThatAreNeitherSecondsNorADate) {
  for (const char* value :
       {"", " ", "-5", "1.5", "soon", "12 seconds", "Sun, 32 Nov 1994 08:49:37 GMT",
        "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT", "Sun, 06 Nov"}) {
    EXPECT_EQ(RetryAfterSeconds(value, kExampleDate), -1) << "'" << value << "'";
  }
}

}  // namespace
}  // namespace lanzhou
