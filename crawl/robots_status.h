// What the answer to a robots.txt request means for the crawl of its site (RFC 9309 section
// 2.3.1): a file that arrived (2xx) is parsed and obeyed; one that is "unavailable" (4xx, or a
// chain of more redirects than are followed) lets the crawler open everything; one that is
// "unreachable" (5xx, no answer, a network failure or a time-out, a transfer cut part-way)
// forbids everything on the site, since its owner's rules cannot be known.
//
//   RobotsRules rules = RulesForAnswer({.status = 503, .complete = true}, "mybot");
//   rules.Allows("/")  // false
#ifndef CRAWL_ROBOTS_STATUS_H_
#define CRAWL_ROBOTS_STATUS_H_

#include <string>
#include <string_view>

#include "crawl/robots_rules.h"

namespace lanzhou::crawl {

// How the fetch of one robots.txt ended.
struct RobotsAnswer {
  // The HTTP status of the last answer, after the redirects followed; 0 when none came.
  int status = 0;
  // The transfer ended normally: the body arrived whole, or as much of it as is read.
  bool complete = false;
  std::string body;   // at most RobotsRules::kMaxBytes
  std::string error;  // why the transfer failed, for messages; empty when it did not
};

enum class RobotsAccess {
  kRules,        // the file's rules
  kAllowAll,     // unavailable: the crawler may open everything
  kDisallowAll,  // unreachable: the crawler opens nothing on the site
};

RobotsAccess AccessOfAnswer(const RobotsAnswer& answer);

// The rules the answer gives the crawler named `product_token`.
RobotsRules RulesForAnswer(const RobotsAnswer& answer, std::string_view product_token);

// Why an unreachable answer forbids everything, in a few words ("HTTP 500", "no answer:
// Couldn't connect to server"); empty for the other answers.
std::string UnreachableReason(const RobotsAnswer& answer);

}  // namespace lanzhou::crawl

#endif  // CRAWL_ROBOTS_STATUS_H_
