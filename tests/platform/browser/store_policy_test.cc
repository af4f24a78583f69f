// Which responses the browser writes into the cache.
#include "platform/browser/store_policy.h"

#include <gtest/gtest.h>

namespace lanzhou {
namespace {

// Rows fill ResponseFacts by position: address, method, status, announced length (nullopt when
// none), gzip flag, bytes received. The scheme is matched regardless of case ("HTTPS" is stored),
// but the method is not ("get" is refused). Example: 10 bytes announced and 9 received, without
// gzip, gives kPartial. With gzip, the 4 or 40 received against 10 announced is still stored. 203
// is stored; 204, 205 and 304 carry no body; 206 is partial; 0, 1xx, 3xx, 4xx and 5xx fail as not
// success.
TEST(StorePolicy, DecidesByAddressMethodStatusAndLength) {
  using D = StoreDecision;
  const struct {
    ResponseFacts facts;
    StoreDecision expected;
  } cases[] = {
      {{"http://s/a.htm", "GET", 200, 10, false, 10}, D::kStore},
      {{"HTTPS://s/a.htm", "GET", 200, std::nullopt, false, 0}, D::kStore},
      {{"http://s/a.htm", "GET", 203, std::nullopt, false, 5}, D::kStore},
      {{"http://s/empty", "GET", 200, 0, false, 0}, D::kStore},
      // A gzip body decodes to another length than the one announced.
      {{"http://s/a.js", "GET", 200, 10, true, 4}, D::kStore},
      {{"http://s/a.js", "GET", 200, 10, true, 40}, D::kStore},
      {{"data:image/gif;base64,R0lG", "GET", 200, std::nullopt, false, 4}, D::kNotWebAddress},
      {{"blob:http://s/9f0c", "GET", 200, std::nullopt, false, 4}, D::kNotWebAddress},
      {{"about:blank", "GET", 200, std::nullopt, false, 0}, D::kNotWebAddress},
      {{"file:///etc/passwd", "GET", 200, std::nullopt, false, 9}, D::kNotWebAddress},
      {{"ftp://s/a", "GET", 200, std::nullopt, false, 9}, D::kNotWebAddress},
      {{"http://s/login", "POST", 200, 7, false, 7}, D::kNotGet},
      {{"http://s/a", "HEAD", 200, 7, false, 0}, D::kNotGet},
      {{"http://s/a", "get", 200, 7, false, 7}, D::kNotGet},
      {{"http://s/video", "GET", 206, 100, false, 100}, D::kPartial},
      {{"http://s/a.htm", "GET", 200, 10, false, 9}, D::kPartial},
      {{"http://s/a.htm", "GET", 204, std::nullopt, false, 0}, D::kNoBody},
      {{"http://s/a.htm", "GET", 205, std::nullopt, false, 0}, D::kNoBody},
      {{"http://s/a.htm", "GET", 304, std::nullopt, false, 0}, D::kNoBody},
      {{"http://s/missing", "GET", 404, 9, false, 9}, D::kNotSuccess},
      {{"http://s/broken", "GET", 500, 9, false, 9}, D::kNotSuccess},
      {{"http://s/old", "GET", 302, 0, false, 0}, D::kNotSuccess},
      {{"http://s/a", "GET", 100, std::nullopt, false, 0}, D::kNotSuccess},
      {{"http://s/a", "GET", 0, std::nullopt, false, 0}, D::kNotSuccess},
  };
  // Each failure prints address, method, status and received size, so the failing row can be found
  // in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(DecideStore(c.facts), c.expected) << c.facts.address << " " << c.facts.method << " "
                                                << c.facts.status << " " << c.facts.body_size;
  }
}

// Whether a redirect is recorded depends only on the address and method: GET to http or https is
// recorded, and POST or any other scheme is not.
TEST(StorePolicy, RecordsRedirectsOfGetRequestsToWebAddresses) {
  const struct {
    const char* address;
    const char* method;
    bool expected;
  } cases[] = {
      {"http://s/old", "GET", true},      {"https://s/old", "GET", true},
      {"http://s/login", "POST", false},  {"about:blank", "GET", false},
      {"data:text/html,x", "GET", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldRecordRedirect(c.address, c.method), c.expected) << c.address << c.method;
  }
}

}  // namespace
}  // namespace lanzhou
