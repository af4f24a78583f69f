/*
 * Runs the address functions over tables of inputs. NormaliseAddress must bring equivalent http
 * and https spellings to one form and refuse anything that is not a web page address.
 * ResolveAddress must give the RFC 3986 target of a reference against a base. Each failing
 * expectation streams its input, so a failure names its row.
 */
#include "crawl/address.h"

#include <gtest/gtest.h>

namespace lanzhou::crawl {
namespace {

// The rows show these rules. Scheme and host are lower-cased but path and userinfo case are kept.
// A default port is dropped only for its own scheme, so https on 80 keeps it. "0080" reads as 80,
// and an empty port vanishes. The fragment is cut, but an empty query's "?" stays. Dot segments go
// and cannot climb above the root. Escapes are upper-cased, not decoded. Spaces and raw bytes
// become escapes, while a bare "%" stays. Backslashes become slashes, outer whitespace is trimmed
// and a tab is removed.
TEST(NormaliseAddressTest, BringsEquivalentSpellingsToOne) {
  const struct {
    const char* given;
    const char* normal;
  } cases[] = {
      {"HTTP://Site.COM/Page.html", "http://site.com/Page.html"},
      {"http://site.com", "http://site.com/"},
      {"http://site.com:80/a", "http://site.com/a"},
      {"https://site.com:443/a", "https://site.com/a"},
      {"https://site.com:80/a", "https://site.com:80/a"},
      {"http://site.com:0080/a", "http://site.com/a"},
      {"http://site.com:8080/a", "http://site.com:8080/a"},
      {"http://site.com:/a", "http://site.com/a"},
      {"http://site.com/a#top", "http://site.com/a"},
      {"http://site.com/a?x=1#top", "http://site.com/a?x=1"},
      {"http://site.com/a?", "http://site.com/a?"},
      {"http://site.com/a/./b/../c", "http://site.com/a/c"},
      {"http://site.com/../../a", "http://site.com/a"},
      {"http://site.com/a/..", "http://site.com/"},
      {"http://site.com/a/.", "http://site.com/a/"},
      {"http://site.com/a%2fb%c3%a9", "http://site.com/a%2Fb%C3%A9"},
      {"http://site.com/?q=%e4%b8%ad", "http://site.com/?q=%E4%B8%AD"},
      {"http://site.com/a b", "http://site.com/a%20b"},
      {"http://site.com/\xe4\xb8\xad", "http://site.com/%E4%B8%AD"},
      {"http://site.com/100%", "http://site.com/100%"},
      {"http://site.com/a?B=C&d=%2f", "http://site.com/a?B=C&d=%2F"},
      {"http://site.com\\a\\b", "http://site.com/a/b"},
      {"  http://site.com/a \n", "http://site.com/a"},
      {"http://site.com/a\tb", "http://site.com/ab"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://User@Site.com/", "http://User@site.com/"},
      {"http://127.0.0.1:5000/x", "http://127.0.0.1:5000/x"},
  };
  for (const auto& c : cases) {
    // value_or turns a refusal into "(none)", which matches no expected form, so the failure shows
    // a readable value.
    EXPECT_EQ(NormaliseAddress(c.given).value_or("(none)"), c.normal) << c.given;
  }
}

// Refused: no scheme, a bare path, schemes other than http and https, "http:" without "//", an
// empty host, a port above 65535 or with a letter, a space or angle bracket in the host, and an
// unclosed IPv6 bracket.
TEST(NormaliseAddressTest, RefusesWhatIsNoWebPageAddress) {
  const char* cases[] = {"",
                         "site.com/a",
                         "/a/b",
                         "ftp://site.com/",
                         "mailto:a@site.com",
                         "javascript:alert(1)",
                         "http:site.com",
                         "http://",
                         "http:///a",
                         "http://site.com:99999/",
                         "http://site.com:8o/",
                         "http://si te.com/",
                         "http://site.com<x>/",
                         "http://[::1/"};
  for (const char* given : cases) EXPECT_FALSE(NormaliseAddress(given).has_value()) << given;
}

// The base has a ";p" parameter and a query. So "?y" keeps the base path, ";x" replaces only the
// last segment, and "" or "#s" gives the base without a fragment. The last reference is itself
// normalised, losing its default port and upper case.
TEST(ResolveAddressTest, ResolvesAsRfc3986Does) {
  // The normal examples of RFC 3986 section 5.4.1, against its base, plus the abnormal ones
  // that climb above the root.
  const char* base = "http://a/b/c/d;p?q";
  const struct {
    const char* reference;
    const char* target;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"HTTPS://Other:443/x", "https://other/x"},
      {"g?x=a:b", "http://a/b/c/g?x=a:b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveAddress(base, c.reference).value_or("(none)"), c.target) << c.reference;
  }
  // A reference with a scheme other than http or https has no target, and neither does any
  // reference against a base that does not parse.
  EXPECT_FALSE(ResolveAddress(base, "mailto:x@a").has_value());
  EXPECT_FALSE(ResolveAddress("not an address", "g").has_value());
}

}  // namespace
}  // namespace lanzhou::crawl
