/*
 * Classifies a finished response for the cache by checking scheme, method, status and completeness
 * in that order, and returns the first reason found to leave it out.
 */
#include "platform/browser/store_policy.h"

#include <algorithm>
#include <cctype>

namespace lanzhou {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Exact match: a lowercase "get" does not count as GET.
bool IsGet(std::string_view method) { return method == "GET"; }

}  // namespace

bool IsWebAddress(std::string_view address) {
  return StartsWithIgnoringCase(address, "http://") || StartsWithIgnoringCase(address, "https://");
}

StoreDecision DecideStore(const ResponseFacts& facts) {
  if (!IsWebAddress(facts.address)) return StoreDecision::kNotWebAddress;
  if (!IsGet(facts.method)) return StoreDecision::kNotGet;
  // 206 is tested before the success range, so a partial answer yields kPartial rather than
  // kStore.
  if (facts.status == 206) return StoreDecision::kPartial;
  if (facts.status == 204 || facts.status == 205 || facts.status == 304) {
    return StoreDecision::kNoBody;
  }
  if (facts.status < 200 || facts.status > 299) return StoreDecision::kNotSuccess;
  // An encoded body decodes to a length of its own; a plain one must be as long as announced.
  if (!facts.encoded && facts.announced_length && facts.body_size < *facts.announced_length) {
    return StoreDecision::kPartial;
  }
  return StoreDecision::kStore;
}

bool IsWebGet(std::string_view address, std::string_view method) {
  return IsWebAddress(address) && IsGet(method);
}

bool ShouldRecordRedirect(std::string_view address, std::string_view method) {
  return IsWebGet(address, method);
}

}  // namespace lanzhou
