// Differential fuzz target of link rewriting: the one-pass scan, fed in pieces with rounds and
// hold-backs far smaller than the program's (so that they end anywhere in short content),
// against the forms replaced one whole pass after the other; and LinkRewriter as the program
// uses it. Input: one byte choosing the host, one byte seeding the piece and round sizes,
// then the content.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "capture/link_rewrite.h"
#include "capture/link_scan.h"
#include "tests/capture/ordered_link_rewrite.h"

namespace {

// Hosts of every shape the engine treats apart: plain, short, with a port, starting with
// "www.", holding a scheme's letters or a "/", and empty.
const char* const kHosts[] = {"site", "s", "site:80", "www.site", "http:", "a/b", "", "h"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string host = kHosts[data[0] % std::size(kHosts)];
  std::minstd_rand random(data[1]);
  std::span<const std::uint8_t> content(data + 2, size - 2);

  std::vector<lanzhou::LinkForm> forms;
  auto add = [&](const std::vector<std::string>& texts, bool at_link_start) {
    std::transform(texts.begin(), texts.end(), std::back_inserter(forms),
                   [&](const std::string& form) {
                     return lanzhou::LinkForm{form, at_link_start};
                   });
  };
  add(lanzhou::RewriteForms(host), false);
  add(lanzhou::ProtocolRelativeForms(host), true);
  // The hold-back must cover the longest chain of replacements: the forms' count times the
  // longest form, and a zone's margin.
  size_t longest = 0;
  for (const lanzhou::LinkForm& form : forms) longest = std::max(longest, form.bytes.size());
  lanzhou::LinkScanLimits limits{1 + random() % 64, (forms.size() + 3) * (2 * longest + 2)};
  lanzhou::LinkScan scan(forms, host, limits);
  lanzhou::Bytes out;
  for (std::span<const std::uint8_t> rest = content; !rest.empty();) {
    std::size_t n = std::min<std::size_t>(rest.size(), 1 + random() % 97);
    scan.Feed(rest.first(n), out);
    rest = rest.subspan(n);
  }
  scan.Finish(out);
  const lanzhou::Bytes whole =
      lanzhou::RewriteLinks(lanzhou::Bytes(content.begin(), content.end()), host);

  const std::string expected = lanzhou::testing::RewriteOneAfterTheOther(
      std::string(content.begin(), content.end()), lanzhou::RewriteForms(host),
      lanzhou::ProtocolRelativeForms(host));
  if (std::string(out.begin(), out.end()) != expected) std::abort();
  if (std::string(whole.begin(), whole.end()) != expected) std::abort();
  return 0;
}
