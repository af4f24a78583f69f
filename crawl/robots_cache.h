// robots.txt of every site the crawl opens pages on, read once per site (scheme, host and
// port) and kept for the crawl.
#ifndef CRAWL_ROBOTS_CACHE_H_
#define CRAWL_ROBOTS_CACHE_H_

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "crawl/address.h"
#include "crawl/robots_rules.h"
#include "crawl/robots_status.h"

namespace lanzhou::crawl {

// Fetches the robots.txt at the address and says how that went (robots_status.h).
using RobotsFetch = std::function<RobotsAnswer(const std::string& robots_address)>;

// Thread-safe: crawl threads ask at the same time; a site's robots.txt is fetched by the
// first that asks, and the others asking for that site wait for it.
class RobotsCache {
 public:
  RobotsCache(RobotsFetch fetch, std::string product_token)
      : fetch_(std::move(fetch)), product_token_(std::move(product_token)) {}

  bool Allows(const AddressParts& address);
  // Why the site of the address is forbidden as a whole because its robots.txt could not be
  // read ("HTTP 503"; robots_status.h); empty when it was read, or is unavailable.
  std::string Unreachable(const AddressParts& address);

 private:
  struct Site {
    RobotsRules rules;
    std::string unreachable;
  };
  // The site's entry, its robots.txt fetched when it has none yet. `mutex_` held.
  const Site& SiteOf(const AddressParts& address);

  RobotsFetch fetch_;
  std::string product_token_;
  std::mutex mutex_;                   // held while a robots.txt is fetched: they are few and small
  std::map<std::string, Site> sites_;  // by "scheme://authority"
};

// Fetches a robots.txt over HTTP (runtime/http.h), following at most five redirects, reading
// at most RobotsRules::kMaxBytes and giving up soon once `stop` is set or the server stalls.
RobotsAnswer FetchRobotsOverHttp(const std::string& robots_address, const std::atomic<bool>* stop);

}  // namespace lanzhou::crawl

#endif  // CRAWL_ROBOTS_CACHE_H_
