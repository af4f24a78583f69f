#include "crawl/robots_status.h"

namespace lanzhou::crawl {

RobotsAccess AccessOfAnswer(const RobotsAnswer& answer) {
  const int status = answer.status;
  // A file that stopped coming part-way may have lost the very rule that matters.
  if (status >= 200 && status <= 299) {
    return answer.complete ? RobotsAccess::kRules : RobotsAccess::kDisallowAll;
  }
  // A redirect that is still the last answer: more hops than are followed, or no Location.
  if (status >= 300 && status <= 499) return RobotsAccess::kAllowAll;
  // 5xx, no answer at all, or a status no server should give.
  return RobotsAccess::kDisallowAll;
}

RobotsRules RulesForAnswer(const RobotsAnswer& answer, std::string_view product_token) {
  switch (AccessOfAnswer(answer)) {
    case RobotsAccess::kRules:
      return RobotsRules::Parse(answer.body, product_token);
    case RobotsAccess::kAllowAll:
      return RobotsRules();
    case RobotsAccess::kDisallowAll:
      break;
  }
  return RobotsRules::DisallowAll();
}

std::string UnreachableReason(const RobotsAnswer& answer) {
  if (AccessOfAnswer(answer) != RobotsAccess::kDisallowAll) return "";
  if (answer.status == 0) {
    return answer.error.empty() ? "no answer" : "no answer: " + answer.error;
  }
  std::string reason = "HTTP " + std::to_string(answer.status);
  const bool cut = answer.status >= 200 && answer.status <= 299;
  if (cut) reason += answer.error.empty() ? ", cut off" : ", cut off: " + answer.error;
  return reason;
}

}  // namespace lanzhou::crawl
