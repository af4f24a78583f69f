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

namespace lanzhou::crawl {

// Gives the body of the robots.txt at the address: empty when there is none or it cannot be
// fetched (both allow everything).
using RobotsFetch = std::function<std::string(const std::string& robots_address)>;

// Thread-safe: crawl threads ask at the same time; a site's robots.txt is fetched by the
// first that asks, and the others asking for that site wait for it.
class RobotsCache {
 public:
  RobotsCache(RobotsFetch fetch, std::string product_token)
      : fetch_(std::move(fetch)), product_token_(std::move(product_token)) {}

  bool Allows(const AddressParts& address);

 private:
  RobotsFetch fetch_;
  std::string product_token_;
  std::mutex mutex_;  // held while a robots.txt is fetched: they are few and small
  std::map<std::string, RobotsRules> rules_;  // by "scheme://authority"
};

// Fetches a robots.txt over HTTP (runtime/http.h), reading at most RobotsRules::kMaxBytes and
// giving up soon once `stop` is set or the server stalls. The body is taken whatever the
// status; an error page holds no rules, so it allows everything.
std::string FetchRobotsOverHttp(const std::string& robots_address, const std::atomic<bool>* stop);

}  // namespace lanzhou::crawl

#endif  // CRAWL_ROBOTS_CACHE_H_
