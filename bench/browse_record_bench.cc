// Whether recording slows browsing down: a page of 200 small images and one 20 MiB file,
// loaded in the browser control with and without writing the cache, alternating, each load
// in a new view with empty caches. The time runs from the navigation until the page and all
// its resources have loaded; the time until every record is written is shown beside it.
// Prints
//   BENCH browse_record ratio=<with>/<without> ours=<s> peer=<s> stored=<s>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/browser/browser_window.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/own_x_server.h"
#include "tests/support/test_site.h"

namespace {

namespace fs = std::filesystem;
using namespace lanzhou::testing;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 200;
constexpr int kRounds = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void AddPage(TestSite& site) {
  std::string page = "<html><body>";
  for (int i = 0; i < kImages; ++i) {
    const std::string path = "/many/" + std::to_string(i) + ".gif";
    site.Add(path, "image/gif", TestSite::Gif(std::string(600 + i, static_cast<char>(i))));
    page += "<img src=\"" + path + "\">";
  }
  // The large file is an image too, so that the engine loads it whole as it would any.
  std::string big(20 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  site.Add("/big.gif", "image/gif", TestSite::Gif(big));
  page += "<img src=\"/big.gif\"></body></html>";
  site.Add("/many.htm", "text/html", page);
}

struct Timing {
  double loaded = 0;
  double stored = 0;
};

Timing LoadOnce(const TestSite& site, const fs::path& cache, bool record) {
  std::error_code ec;
  fs::remove_all(cache, ec);
  BrowserWindow window(cache, record);
  lanzhou::RecordingBrowser& browser = window.browser();
  const auto start = Clock::now();
  browser.Navigate(site.Address("/many.htm"));
  RunUntil([&] { return !browser.page_loading() && browser.resources_loading() == 0; }, 300);
  Timing t;
  t.loaded = std::chrono::duration<double>(Clock::now() - start).count();
  RunUntil([&] { return browser.stores_pending() == 0; }, 300);
  t.stored = std::chrono::duration<double>(Clock::now() - start).count();
  if (record && browser.stores_done() < kImages + 2) {
    std::fprintf(stderr, "browse_record: only %zu records\n", browser.stores_done());
  }
  return t;
}

}  // namespace

int main() {
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus under the X server of our own
  OwnXServer x_server;
  if (!x_server.ok() || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "browse_record: no X server\n");
    return 1;
  }
  char pattern[] = "/tmp/lanzhou-browse-record-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  setenv("TMP", (dir / "Temp").c_str(), 1);
  TestSite site;
  AddPage(site);
  LoadOnce(site, dir / "cache", false);  // warms the page cache of the system, not the view's
  std::vector<double> with, without, stored;
  for (int round = 0; round < kRounds; ++round) {
    const Timing recording = LoadOnce(site, dir / "cache", true);
    with.push_back(recording.loaded);
    stored.push_back(recording.stored);
    without.push_back(LoadOnce(site, dir / "cache", false).loaded);
  }
  const double ours = Median(with), peer = Median(without);
  std::printf("BENCH browse_record ratio=%.3f ours=%.4f peer=%.4f stored=%.4f\n", ours / peer, ours,
              peer, Median(stored));
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
