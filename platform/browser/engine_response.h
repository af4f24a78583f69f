// What the engine tells about a response, turned into the cache's terms: the stored status
// line and headers, the dates, and the facts the store policy decides on.
#ifndef PLATFORM_BROWSER_ENGINE_RESPONSE_H_
#define PLATFORM_BROWSER_ENGINE_RESPONSE_H_

#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/urlcache/url_cache_writer.h"

namespace lanzhou {

struct ResponseHead {
  int status = 0;
  CachedResponse cached;  // status line, headers in order, dates; no body
  std::optional<uint64_t> announced_length;
  bool encoded = false;  // sent with a Content-Encoding other than identity
};

// The head of a response with `status` and the server's `headers` (may be null).
ResponseHead ReadResponseHead(int status, SoupMessageHeaders* headers);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_ENGINE_RESPONSE_H_
