// How much of a site a copy keeps: one browsing pass over the test site with the browser
// control, captured into WWW, against wget -m -k -p and httrack on the same site in the same
// run. Each copy is served and each page of it loaded in a fresh WebKit view; a resource is
// missing when the page's copy loads fewer resources than the live page does for a logged-in
// user. Prints
//   BENCH fidelity ratio=<ours missing + 1>/<best peer's missing + 1> ours_missing=N
//   wget_missing=N httrack_missing=N
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/copy_fidelity.h"
#include "tests/platform/browser/browser_window.h"
#include "tests/platform/browser/site_visit.h"
#include "tests/support/own_x_server.h"
#include "tests/support/test_site.h"

namespace {

namespace fs = std::filesystem;
using namespace lanzhou::testing;
using lanzhou::bench::Quoted;

// Phases and their times go to standard error, beside the BENCH line.
void Note(const char* phase) {
  static const auto start = std::chrono::steady_clock::now();
  std::fprintf(stderr, "fidelity: %s at %.1f s\n", phase,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

int main() {
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus under the X server of our own
  OwnXServer x_server;
  if (!x_server.ok() || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "fidelity: no X server\n");
    return 1;
  }
  char pattern[] = "/tmp/lanzhou-fidelity-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  setenv("TMP", (dir / "Temp").c_str(), 1);
  TestSite site;

  Note("start");
  const std::map<std::string, int> live = lanzhou::bench::LiveResources(site);

  Note("live pages checked");
  {
    BrowserWindow window(dir / "cache");
    const std::string failed = VisitTestSite(window, site);
    if (!failed.empty())
      std::fprintf(stderr, "fidelity: the visit stopped at the %s\n", failed.c_str());
  }
  lanzhou::bench::RunQuiet(std::string("'") + HARVEST_PATH + "' --cache " + Quoted(dir / "cache") +
                           " --address " + site.Address("/") + " --out " + Quoted(dir / "ours"));
  Note("browsed and captured");
  const lanzhou::bench::PeerCopies peers = lanzhou::bench::CopyWithPeers(site, dir, Note);
  site.Stop();

  const int ours = lanzhou::bench::MissingResources(dir / "ours" / "WWW", site, live);
  Note("our copy checked");
  const int wget = lanzhou::bench::MissingResources(peers.wget, site, live);
  Note("wget's copy checked");
  const int httrack = lanzhou::bench::MissingResources(peers.httrack, site, live);
  Note("httrack's copy checked");
  const int best = std::min(wget, httrack);
  std::printf("BENCH fidelity ratio=%.3f ours_missing=%d wget_missing=%d httrack_missing=%d\n",
              (ours + 1.0) / (best + 1.0), ours, wget, httrack);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ours == 0 ? 0 : 1;
}
