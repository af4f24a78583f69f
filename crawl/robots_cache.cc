#include "crawl/robots_cache.h"

#include "runtime/http.h"

namespace lanzhou::crawl {

bool RobotsCache::Allows(const AddressParts& address) {
  const std::string site = address.scheme + "://" + address.Authority();
  const std::string path = address.has_query ? address.path + "?" + address.query : address.path;
  std::lock_guard lock(mutex_);
  auto found = rules_.find(site);
  if (found == rules_.end()) {
    const std::string text = fetch_ ? fetch_(site + "/robots.txt") : std::string();
    found = rules_.emplace(site, RobotsRules::Parse(text, product_token_)).first;
  }
  return found->second.Allows(path);
}

std::string FetchRobotsOverHttp(const std::string& robots_address, const std::atomic<bool>* stop) {
  // A robots.txt is small; a server that makes the crawl wait long for it is treated as
  // having none rather than holding every crawl thread.
  static HttpClient client(
      HttpTimeouts{.connect_milliseconds = 15000, .stall_milliseconds = 15000});
  std::string body;
  client.Fetch(
      Text(robots_address),
      [&body](std::span<const std::uint8_t> piece) {
        const size_t room = RobotsRules::kMaxBytes - body.size();
        body.append(reinterpret_cast<const char*>(piece.data()), std::min(room, piece.size()));
        return body.size() < RobotsRules::kMaxBytes;
      },
      stop);
  return body;
}

}  // namespace lanzhou::crawl
