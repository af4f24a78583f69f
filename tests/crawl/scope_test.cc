/*
 * Checks which parsed addresses a Scope accepts for each ScopeKind, and how include and exclude
 * expressions narrow that set. It also checks that scope kinds parse from their command-line names
 * and that IsLogoutAddress picks out session-ending links. InScope parses an address and asks the
 * scope about it. ScopeOf builds a scope from a start address. ExpectScope runs a table of
 * addresses against one scope and reports each mismatch.
 */
#include "crawl/scope.h"

#include <gtest/gtest.h>

#include "crawl/logout_rule.h"

namespace lanzhou::crawl {
namespace {

// An address that does not parse counts as out of scope, because the && stops before Contains
// would dereference an empty optional.
bool InScope(const Scope& scope, const char* address) {
  const std::optional<AddressParts> parts = ParseAddress(address);
  return parts && scope.Contains(*parts);
}

// The parse result is dereferenced unchecked, so every start address given here must parse.
Scope ScopeOf(const char* start, ScopeKind kind) { return Scope(*ParseAddress(start), kind); }

struct ScopeCase {
  const char* address;
  bool in_scope;
};

// EXPECT_EQ does not stop the loop, so every row is checked even after a failure. The table name
// and address in the message identify the failing row.
void ExpectScope(const Scope& scope, std::initializer_list<ScopeCase> cases, const char* name) {
  for (const ScopeCase& c : cases) {
    EXPECT_EQ(InScope(scope, c.address), c.in_scope) << name << ": " << c.address;
  }
}

// A bare start and an upper-case www start over https must give the same scope. Only one www level
// counts, site.com inside another host, path or query does not, and another port is out.
TEST(ScopeTest, HostTakesTheHostAndItsWwwTwinOverBothSchemes) {
  const Scope from_bare = ScopeOf("http://site.com/docs/a.html", ScopeKind::kHost);
  const Scope from_www = ScopeOf("https://WWW.site.com/", ScopeKind::kHost);
  for (const Scope* scope : {&from_bare, &from_www}) {
    ExpectScope(*scope,
                {{"http://site.com/", true},
                 {"https://site.com/other/b.html", true},
                 {"http://www.site.com/x?y=1", true},
                 {"https://WWW.SITE.COM/x", true},
                 {"http://cdn.site.com/", false},
                 {"http://www.www.site.com/", false},
                 {"http://site.com.evil.org/", false},
                 {"http://evilsite.com/", false},
                 {"http://evil.org/?u=http://site.com/", false},
                 {"http://evil.org/site.com/", false},
                 {"http://site.com:8080/", false}},
                "host");
  }
}

// The scheme may change but the port may not, and leaving the port out (the default port) is a
// different host too.
TEST(ScopeTest, PortsAreOnePartOfTheHost) {
  const Scope scope = ScopeOf("http://127.0.0.1:5000/", ScopeKind::kHost);
  ExpectScope(scope,
              {{"http://127.0.0.1:5000/a", true},
               {"https://127.0.0.1:5000/a", true},
               {"http://127.0.0.1:5001/a", false},
               {"http://127.0.0.1/a", false}},
              "port");
}

// guidebook is out although its path begins with the start folder's text, so the match ends at a
// folder boundary.
TEST(ScopeTest, PrefixKeepsToTheStartFolder) {
  const Scope scope = ScopeOf("http://site.com/docs/guide/index.html", ScopeKind::kPrefix);
  ExpectScope(scope,
              {{"http://site.com/docs/guide/", true},
               {"http://site.com/docs/guide/part/2.html", true},
               {"https://www.site.com/docs/guide/x", true},
               {"http://site.com/docs/guidebook/", false},
               {"http://site.com/docs/", false},
               {"http://site.com/", false},
               {"http://other.com/docs/guide/", false}},
              "prefix");
}

TEST(ScopeTest, DomainTakesEverySubDomain) {
  const Scope scope = ScopeOf("https://www.site.com/", ScopeKind::kDomain);
  ExpectScope(scope,
              {{"http://site.com/", true},
               {"http://www.site.com/", true},
               {"http://cdn.site.com/a.css", true},
               {"http://a.b.site.com/", true},
               {"http://evilsite.com/", false},
               {"http://site.com.evil.org/", false}},
              "domain");
}

// With includes set, an address matching none of them (about) is out. A match on the exclude
// (draft) wins over a matching include. The upper-case scheme and host still match.
TEST(ScopeTest, IncludeAndExcludeExpressionsSearchTheNormalAddress) {
  Scope scope = ScopeOf("http://site.com/", ScopeKind::kHost);
  scope.AddInclude(std::regex("/(blog|news)/"));
  scope.AddInclude(std::regex("\\?page=\\d+$"));
  scope.AddExclude(std::regex("/drafts?/"));
  ExpectScope(scope,
              {{"http://site.com/blog/a.html", true},
               {"HTTP://SITE.COM/news/b", true},
               {"http://site.com/?page=3", true},
               {"http://site.com/about", false},
               {"http://site.com/blog/draft/x", false},
               {"http://other.com/blog/a.html", false}},
              "expressions");
}

// Names match only in lower case, and an empty name is refused.
TEST(ScopeTest, KindsAreNamedOnTheCommandLine) {
  ScopeKind kind = ScopeKind::kHost;
  EXPECT_TRUE(ParseScopeKind("prefix", kind));
  EXPECT_EQ(kind, ScopeKind::kPrefix);
  EXPECT_TRUE(ParseScopeKind("domain", kind));
  EXPECT_EQ(kind, ScopeKind::kDomain);
  EXPECT_TRUE(ParseScopeKind("host", kind));
  EXPECT_EQ(kind, ScopeKind::kHost);
  EXPECT_FALSE(ParseScopeKind("Host", kind));
  EXPECT_FALSE(ParseScopeKind("", kind));
}

// Logout words count in the path or in a query value, in several spellings and cases. The same
// word in the host name, or inside a longer word, does not count.
TEST(LogoutRuleTest, LinksThatWouldEndTheSessionAreRecognised) {
  const struct {
    const char* address;
    bool logout;
  } cases[] = {
      {"http://site.com/logout", true},
      {"http://site.com/account/LogOut.php", true},
      {"http://site.com/user/log-out", true},
      {"http://site.com/user/log_out", true},
      {"http://site.com/signout", true},
      {"http://site.com/auth/Sign-Out?next=/", true},
      {"http://site.com/auth?action=signout", true},
      {"http://site.com/a?do=sign_out", true},
      {"http://site.com/login", false},
      {"http://site.com/sign-up", false},
      {"http://site.com/blog/logging-outdoors", false},
      {"http://logout.site.com/page", false},
  };
  // Each case address is dereferenced after parsing without a check, so all of them must parse.
  for (const auto& c : cases) {
    EXPECT_EQ(IsLogoutAddress(*ParseAddress(c.address)), c.logout) << c.address;
  }
}

}  // namespace
}  // namespace lanzhou::crawl
