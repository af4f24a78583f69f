/*
 * Measures how much of the test site a copy keeps by counting the distinct http addresses that
 * each page loads with success. LiveResources gives the per-page baseline from the live site;
 * MissingResources serves a copy's folder and compares each page against that map, which must hold
 * every page of site.Pages(). CopyWithPeers makes the wget and httrack copies, using RunQuiet and
 * Quoted to build its shell commands.
 */
#include "bench/copy_fidelity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tests/support/folder_server.h"
#include "tests/support/page_check.h"

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;
using testing::TestSite;

// Distinct web addresses a page loaded with success.
int LoadedResources(const std::string& address, const std::string& page) {
  // Only the root page waits for the site's ready script before counting; every other page uses a
  // condition that is true at once.
  const std::string ready = page == "/" ? TestSite::kReadyScript : "true";
  const testing::PageCheck check = testing::CheckPage(address, ready, 60);
  std::set<std::string> loaded;
  for (const std::string& uri : check.loaded) {
    // Only addresses starting with "http" count, and the set drops repeats, so a resource loaded
    // twice counts once.
    if (uri.rfind("http", 0) == 0) loaded.insert(uri);
  }
  return static_cast<int>(loaded.size());
}

}  // namespace

std::map<std::string, int> LiveResources(TestSite& site, Visitor visitor) {
  std::map<std::string, int> live;
  // A member pass turns the login requirement off; it is turned back on afterwards, whatever the
  // visitor.
  site.RequireLogin(visitor == Visitor::kAnonymous);
  for (const std::string& page : site.Pages()) {
    live[page] = LoadedResources(site.Address(page), page);
  }
  site.RequireLogin(true);
  return live;
}

int MissingResources(const fs::path& copy, const TestSite& site,
                     const std::map<std::string, int>& live) {
  // With no folder, every live resource counts as missing.
  if (!fs::is_directory(copy)) {
    int all = 0;
    for (const auto& [page, count] : live) all += count;
    return all;
  }
  testing::FolderServer server(copy.string());
  int missing = 0;
  for (const std::string& page : site.Pages()) {
    const int loaded = LoadedResources(server.origin() + page, page);
    if (loaded < live.at(page)) {
      std::fprintf(stderr, "%s: %s loads %d of the live page's %d addresses\n",
                   copy.filename().c_str(), page.c_str(), loaded, live.at(page));
    }
    // A page that loads more than the live page adds zero, so it cannot make up for another page's
    // shortfall.
    missing += std::max(0, live.at(page) - loaded);
  }
  return missing;
}

int RunQuiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

PeerCopies CopyWithPeers(const TestSite& site, const fs::path& dir,
                         const std::function<void(const char*)>& note) {
  RunQuiet("wget -m -k -p -nH -q -P " + Quoted(dir / "wget") + " " + site.Address("/"));
  note("wget done");
  // httrack limits its own rate unless told otherwise; the comparison is of what it keeps.
  RunQuiet("httrack " + site.Address("/") + " -O " + Quoted(dir / "httrack") +
           " -q --disable-security-limits -A100000000 -c8");
  note("httrack done");
  // httrack puts the pages in a folder named after the host and port.
  const std::string root = "127.0.0.1_" + site.host().substr(site.host().find(':') + 1);
  return {dir / "wget", dir / "httrack" / root};
}

}  // namespace lanzhou::bench
