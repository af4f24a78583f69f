// The addresses a crawl captures again: read from a check's report (WWW-report.json), or
// taken from the check of the crawl's own copy, and kept only where the crawl may open them.
// A report is untrusted input: any size, any nesting, any member may be hostile.
#ifndef FRAME_CRAWL_SEEDS_H_
#define FRAME_CRAWL_SEEDS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "crawl/address.h"
#include "crawl/scope.h"
#include "report/copy_check.h"

namespace lanzhou {

// A larger report is refused unread.
inline constexpr std::size_t kMaxSeedsFileBytes = std::size_t{64} << 20;
// Deeper nesting of arrays and objects is refused before the JSON parser sees it.
inline constexpr int kMaxSeedsFileNesting = 64;
// A longer address is no address the crawl opens.
inline constexpr std::size_t kMaxSeedAddressBytes = 8192;

// Reads the "recapture" list of the report at `path`: a regular file holding one JSON object
// whose "recapture" member is an array of texts. The addresses come in their order, each once.
// False with `error` set (one line naming the file) for anything else.
bool ReadRecaptureAddresses(const std::string& path, std::vector<std::string>& addresses,
                            std::string& error);

// The addresses of a check's `missing` entries that only links to pages name (<a href>,
// <area href>): the crawl follows those itself, so leaving one was its own rule's doing
// (depth, page limit, a logout link, robots.txt).
std::vector<std::string> AddressesOnlyLinked(const report::CheckResult& check);

struct SeedChoice {
  std::vector<std::string> seeds;    // normalised, each once, at most the limit
  std::vector<std::string> skipped;  // "ADDRESS (reason)"
};

// What the choice asks of each address besides being an http or https address.
struct SeedRules {
  const crawl::Scope* scope = nullptr;  // required
  // Null: robots.txt is not read. Else false where robots.txt forbids the address.
  std::function<bool(const crawl::AddressParts&)> robots_allow;
  std::vector<std::string> not_again;  // opened already, or left by the crawl's own rules
  std::size_t limit = 0;               // at most this many seeds
};

// Keeps the addresses the crawl may open (in scope, no logout link, allowed by robots.txt,
// not named in rules.not_again), up to rules.limit; the others are listed with the reason.
SeedChoice ChooseSeeds(const std::vector<std::string>& addresses, const SeedRules& rules);

}  // namespace lanzhou

#endif  // FRAME_CRAWL_SEEDS_H_
