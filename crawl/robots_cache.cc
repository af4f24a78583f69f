#include "crawl/robots_cache.h"

#include <utility>

#include "runtime/http.h"

namespace lanzhou::crawl {

const RobotsCache::Site& RobotsCache::SiteOf(const AddressParts& address) {
  const std::string site = address.scheme + "://" + address.Authority();
  auto found = sites_.find(site);
  if (found == sites_.end()) {
    RobotsAnswer answer;
    if (fetch_) {
      answer = fetch_(site + "/robots.txt");
    } else {
      answer.status = 404;  // no fetch at all: there is no file to obey
    }
    Site entry{RulesForAnswer(answer, product_token_), UnreachableReason(answer)};
    found = sites_.emplace(site, std::move(entry)).first;
  }
  return found->second;
}

bool RobotsCache::Allows(const AddressParts& address) {
  const std::string path = address.has_query ? address.path + "?" + address.query : address.path;
  std::lock_guard lock(mutex_);
  return SiteOf(address).rules.Allows(path);
}

std::string RobotsCache::Unreachable(const AddressParts& address) {
  std::lock_guard lock(mutex_);
  return SiteOf(address).unreachable;
}

RobotsAnswer FetchRobotsOverHttp(const std::string& robots_address, const std::atomic<bool>* stop) {
  // A robots.txt is small: a server that makes the crawl wait long for it counts as
  // unreachable rather than holding every crawl thread. Five redirects are followed, as the
  // RFC asks; a longer chain fails with its last redirect as the status.
  static HttpClient client(HttpTimeouts{.connect_milliseconds = 15000, .stall_milliseconds = 15000},
                           5);
  RobotsAnswer answer;
  FetchReply reply;
  client.Fetch(
      Text(robots_address),
      [&answer](std::span<const std::uint8_t> piece) {
        const size_t room = RobotsRules::kMaxBytes - answer.body.size();
        answer.body.append(reinterpret_cast<const char*>(piece.data()),
                           std::min(room, piece.size()));
        return answer.body.size() < RobotsRules::kMaxBytes;
      },
      stop, nullptr, &reply);
  answer.status = reply.status;
  answer.complete = !reply.failed;
  answer.error = reply.error;
  return answer;
}

}  // namespace lanzhou::crawl
