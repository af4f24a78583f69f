// Which responses the browser writes into the cache. The cache holds what a site serves to a
// plain GET: whole bodies of successful responses to http and https addresses. Everything
// else is left out on purpose, so that the copy never holds a cut-off file or a page that only
// exists in answer to a form post.
#ifndef PLATFORM_BROWSER_STORE_POLICY_H_
#define PLATFORM_BROWSER_STORE_POLICY_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanzhou {

enum class StoreDecision {
  kStore,
  kNotWebAddress,  // data:, blob:, about:, file: and any scheme other than http and https
  kNotGet,         // the answer to a POST or another method
  kPartial,        // 206, or fewer bytes than the server announced
  kNoBody,         // 204, 205, 304: the response carries no resource
  kNotSuccess,     // 1xx, 3xx (kept as redirect records), 4xx, 5xx
};

// A response as the engine reported it once it finished loading.
struct ResponseFacts {
  std::string_view address;
  std::string_view method;  // of the request that got this response
  int status = 0;
  // The server's Content-Length, and whether the body was sent encoded (gzip, deflate, br),
  // in which case that length counts the encoded bytes and says nothing of the body.
  std::optional<uint64_t> announced_length;
  bool encoded = false;
  uint64_t body_size = 0;
};

// True for http: and https: addresses (letter case ignored).
bool IsWebAddress(std::string_view address);

StoreDecision DecideStore(const ResponseFacts& facts);

// A GET of a web address: the only requests whose answers may be stored.
bool IsWebGet(std::string_view address, std::string_view method);

// A redirect of `address` is kept as a redirect record when the request was a GET to a web
// address: the capture fetches it again with a GET.
bool ShouldRecordRedirect(std::string_view address, std::string_view method);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_STORE_POLICY_H_
