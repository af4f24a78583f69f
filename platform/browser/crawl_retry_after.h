// What a crawl view makes of the answer to a page it opened: the few words that say why a page
// failed, and how long a server that answered 429 or 503 asked to be left alone.
#ifndef PLATFORM_BROWSER_CRAWL_RETRY_AFTER_H_
#define PLATFORM_BROWSER_CRAWL_RETRY_AFTER_H_

#include <ctime>
#include <string>
#include <string_view>

namespace lanzhou {

// The longest wait a Retry-After value is taken for; a server may name any number, and the
// crawl never waits a day for one page.
inline constexpr int kLongestRetryAfter = 24 * 60 * 60;

// Seconds to wait according to a Retry-After header value, either delay-seconds ("120") or an
// HTTP date ("Fri, 31 Dec 1999 23:59:59 GMT", also the obsolete RFC 850 and asctime forms),
// taken relative to `now`. A date in the past gives 0; a longer wait than kLongestRetryAfter
// gives kLongestRetryAfter. -1 when the value is neither.
int RetryAfterSeconds(std::string_view value, std::time_t now);

// "HTTP 404" and the like, for a page whose document answered with `status`.
std::string HttpStatusError(int status);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_CRAWL_RETRY_AFTER_H_
