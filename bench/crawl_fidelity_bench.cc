// How much of the test site lanzhou-crawl keeps with no click at all, against wget -m -k -p and
// httrack on the same site in the same run; each copy is judged as the fidelity benchmark
// judges a browsing pass (copy_fidelity.h). Prints
//   BENCH crawl_fidelity ratio=<ours missing + 1>/<best peer's missing + 1> ours_missing=N
//   wget_missing=N httrack_missing=N
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/copy_fidelity.h"
#include "tests/support/own_x_server.h"
#include "tests/support/test_site.h"

namespace {

namespace fs = std::filesystem;
using lanzhou::bench::Quoted;
using lanzhou::testing::TestSite;

void Note(const char* phase) {
  static const auto start = std::chrono::steady_clock::now();
  std::fprintf(stderr, "crawl_fidelity: %s at %.1f s\n", phase,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

int main() {
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus under the X server of our own
  lanzhou::testing::OwnXServer x_server;
  if (!x_server.ok() || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "crawl_fidelity: no X server\n");
    return 1;
  }
  char pattern[] = "/tmp/lanzhou-crawl-fidelity-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  setenv("TMP", (dir / "Temp").c_str(), 1);
  fs::create_directories(dir / "Temp");
  TestSite site;

  Note("start");
  // With no click, nobody logs in: every copier is judged on what the site shows a visitor.
  const std::map<std::string, int> live =
      lanzhou::bench::LiveResources(site, lanzhou::bench::Visitor::kAnonymous);
  Note("live pages checked");
  // The crawl shows nothing on the X server it is given.
  const int crawled =
      lanzhou::bench::RunQuiet(std::string("'") + LANZHOU_CRAWL_PATH + "' --address " +
                               site.Address("/") + " --out " + Quoted(dir / "ours"));
  if (crawled != 0) std::fprintf(stderr, "crawl_fidelity: lanzhou-crawl ended with %d\n", crawled);
  Note("crawled and captured");
  const lanzhou::bench::PeerCopies peers = lanzhou::bench::CopyWithPeers(site, dir, Note);
  site.Stop();

  using lanzhou::bench::MissingResources;
  const int ours = MissingResources(dir / "ours" / "WWW", site, live);
  const int wget = MissingResources(peers.wget, site, live);
  const int httrack = MissingResources(peers.httrack, site, live);
  Note("copies checked");
  const int best = std::min(wget, httrack);
  std::printf(
      "BENCH crawl_fidelity ratio=%.3f ours_missing=%d wget_missing=%d httrack_missing=%d\n",
      (ours + 1.0) / (best + 1.0), ours, wget, httrack);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ours == 0 ? 0 : 1;
}
