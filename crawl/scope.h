// Which pages a crawl opens. Pages out of scope are never opened (the resources an in-scope
// page loads from other hosts are recorded all the same, by the view).
//
//   Scope scope(*ParseAddress("https://www.site.com/docs/"), ScopeKind::kHost);
//   scope.Contains(*ParseAddress("http://site.com/about"))  // true: the www. twin
#ifndef CRAWL_SCOPE_H_
#define CRAWL_SCOPE_H_

#include <regex>
#include <string>
#include <vector>

#include "crawl/address.h"

namespace lanzhou::crawl {

enum class ScopeKind {
  kHost,    // the target host and its "www." twin, http and https alike (the default)
  kPrefix,  // as kHost, and the path lies in the start address's folder or below
  kDomain,  // the target host's domain (without a leading "www.") and every sub-domain of it
};

// Parses "host", "prefix" or "domain"; false for anything else.
bool ParseScopeKind(const std::string& name, ScopeKind& kind);

// Hosts are compared exactly, with their ports: "site.com.evil.org" or an address that merely
// mentions "/site.com" in its query is no page of site.com.
class Scope {
 public:
  Scope(const AddressParts& start, ScopeKind kind);

  // Addresses must match at least one include expression (when there are any) and none of
  // the exclude expressions; both are searched for anywhere in the normalised address.
  void AddInclude(const std::regex& expression) { includes_.push_back(expression); }
  void AddExclude(const std::regex& expression) { excludes_.push_back(expression); }

  bool Contains(const AddressParts& address) const;

 private:
  bool HostMatches(const AddressParts& address) const;
  bool ExpressionsAllow(const std::string& text) const;

  ScopeKind kind_;
  std::string host_;    // the target host without a leading "www."
  std::string port_;    // the target's port, empty for the default
  std::string folder_;  // the start address's folder, ending with "/"
  std::vector<std::regex> includes_;
  std::vector<std::regex> excludes_;
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_SCOPE_H_
