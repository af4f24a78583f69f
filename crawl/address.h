// Addresses as the crawl compares them. Two links that name the same page must meet in the
// frontier's seen set, so every address is brought to one spelling first:
//
//   NormaliseAddress("HTTP://Site.COM:80/a/./b/../c%2f?q=1#top") == "http://site.com/a/c%2F?q=1"
//
// Only http and https addresses are crawled; anything else gives nothing.
#ifndef CRAWL_ADDRESS_H_
#define CRAWL_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace lanzhou::crawl {

// The parts of an absolute http or https address, each in its normal form.
struct AddressParts {
  std::string scheme;      // "http" or "https"
  std::string userinfo;    // what stood before "@" in the authority, as written; mostly empty
  std::string host;        // lower case; an IPv6 literal keeps its brackets
  std::string port;        // digits without leading zeros; empty for the scheme's default port
  std::string path;        // begins with "/", dot segments resolved, escapes in upper case
  std::string query;       // without its "?", escapes in upper case; empty when none
  bool has_query = false;  // "a?" keeps its "?"

  // host, and ":" + port when there is one.
  std::string Authority() const;
  // The whole address, without a fragment.
  std::string Text() const;
};

// Splits and normalises an absolute http or https address: scheme and host lower-cased, the
// default port (80, 443) dropped, an empty path made "/", "." and ".." segments resolved,
// "\" read as "/" (as browsers read it in these schemes), percent escapes in upper case,
// bytes that may not stand in an address (controls, blanks, non-ASCII) percent-encoded, the
// fragment dropped. Nothing for another scheme, a relative reference, an empty or malformed
// host or a port that is no number up to 65535.
std::optional<AddressParts> ParseAddress(std::string_view address);

// ParseAddress(address)->Text(), or nothing.
std::optional<std::string> NormaliseAddress(std::string_view address);

// Resolves `reference` (absolute, "//host/...", "/path", "path", "?query", "#fragment", "")
// against the absolute `base` as RFC 3986 section 5.2 does, then normalises the result.
std::optional<std::string> ResolveAddress(std::string_view base, std::string_view reference);

}  // namespace lanzhou::crawl

#endif  // CRAWL_ADDRESS_H_
