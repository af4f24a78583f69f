// How much of the test site a copy keeps, for the fidelity benchmarks: each page of the copy is
// served and loaded in a fresh WebKit view, and a resource is missing when the page's copy
// loads fewer distinct addresses than the live page does for the same visitor: a logged-in user
// for a browsing pass, where the user logs in; a visitor who never logged in for a crawl with
// no click, which no copier can take past the login form.
#ifndef BENCH_COPY_FIDELITY_H_
#define BENCH_COPY_FIDELITY_H_

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/test_site.h"

namespace lanzhou::bench {

enum class Visitor { kMember, kAnonymous };

// Per page of the site: how many distinct addresses the live page loads for `visitor`. Needs a
// running GTK main loop's display.
std::map<std::string, int> LiveResources(testing::TestSite& site,
                                         Visitor visitor = Visitor::kMember);

// Resources missing from the copy in folder `copy` (every live one when the folder is absent);
// each page that misses some is named on standard error.
int MissingResources(const std::filesystem::path& copy, const testing::TestSite& site,
                     const std::map<std::string, int>& live);

// Runs a shell command with its output discarded; gives std::system's status.
int RunQuiet(const std::string& command);

// `path` in single quotes, for a shell command.
std::string Quoted(const std::filesystem::path& path);

// The peers' copies of the site: wget -m -k -p into dir/wget, then httrack into dir/httrack,
// calling `note` after each. Gives the folders that hold each copy's pages.
struct PeerCopies {
  std::filesystem::path wget;
  std::filesystem::path httrack;
};
PeerCopies CopyWithPeers(const testing::TestSite& site, const std::filesystem::path& dir,
                         const std::function<void(const char*)>& note);

}  // namespace lanzhou::bench

#endif  // BENCH_COPY_FIDELITY_H_
