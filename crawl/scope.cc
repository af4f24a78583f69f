/*
 * Checks addresses against the crawl's scope: host and port first, then the start folder for
 * prefix scope, then the expressions; the target host, port and folder are fixed at construction.
 */
#include "crawl/scope.h"

namespace lanzhou::crawl {
namespace {

constexpr std::string_view kWww = "www.";

std::string WithoutWww(const std::string& host) {
  return host.rfind(kWww, 0) == 0 && host.size() > kWww.size() ? host.substr(kWww.size()) : host;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ParseScopeKind(const std::string& name, ScopeKind& kind) {
  if (name == "host") {
    kind = ScopeKind::kHost;
  } else if (name == "prefix") {
    kind = ScopeKind::kPrefix;
  } else if (name == "domain") {
    kind = ScopeKind::kDomain;
  } else {
    return false;
  }
  return true;
}

Scope::Scope(const AddressParts& start, ScopeKind kind)
    : kind_(kind),
      host_(WithoutWww(start.host)),
      port_(start.port),
      folder_(start.path.substr(0, start.path.rfind('/') + 1)) {}

bool Scope::HostMatches(const AddressParts& address) const {
  if (address.port != port_) return false;
  if (kind_ == ScopeKind::kDomain) {
    // The leading dot keeps "notsite.com" out while "a.site.com" matches.
    return address.host == host_ || EndsWith(address.host, "." + host_);
  }
  return address.host == host_ || address.host == std::string(kWww) + host_;
}

bool Scope::ExpressionsAllow(const std::string& text) const {
  for (const std::regex& exclude : excludes_) {
    // Excludes win over includes: an address matching both is refused.
    if (std::regex_search(text, exclude)) return false;
  }
  if (includes_.empty()) return true;
  for (const std::regex& include : includes_) {
    if (std::regex_search(text, include)) return true;
  }
  return false;
}

bool Scope::Contains(const AddressParts& address) const {
  if (!HostMatches(address)) return false;
  if (kind_ == ScopeKind::kPrefix && address.path.rfind(folder_, 0) != 0) return false;
  return ExpressionsAllow(address.Text());
}

}  // namespace lanzhou::crawl
