// How fast the check after a crawl opens the copy's pages in the engine, against the crawl's
// own rate, in the same run of lanzhou-crawl: a generated site of kPages pages (each with the
// site's style sheet, two images and a script that fetches a JSON file and adds an image) is
// crawled, captured and checked; both rates come from the run's standard error ("crawled N
// pages, ... in S s" and "engine check: N pages in S s, ..."). Prints
//   BENCH engine_check pages_per_s=X crawl_pages_per_s=Y ratio=<Y/X> check_s=S crawl_s=S
//   pages=N not_checked=M
// ratio at most 1 means the check keeps at least the crawl's pace.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/harness.h"
#include "bench/tree_site.h"
#include "tests/support/folder_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 200;

// The number after `after` in the first line of `log` that starts with `start`; -1 if none.
double Figure(const fs::path& log, const std::string& start, const std::string& after) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) != 0) continue;
    const size_t at = line.find(after);
    if (at != std::string::npos) return std::atof(line.c_str() + at + after.size());
  }
  return -1;
}

int RunCrawl(const std::string& address, const fs::path& out) {
  const pid_t pid = lanzhou::bench::StartWithoutDisplay(
      {LANZHOU_CRAWL_PATH, "--address", address, "--out", out.string()}, out.string() + ".log");
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lanzhou-engine-check-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  setenv("TMP", (dir / "Temp").c_str(), 1);
  fs::create_directories(dir / "Temp");
  lanzhou::bench::WriteTreeSite(dir / "site", kPages, /*scripted=*/true);
  lanzhou::testing::FolderServer site((dir / "site").string());
  const int exit_code = RunCrawl(site.origin() + "/index.htm", dir / "ours");
  const fs::path log = dir / "ours.log";
  const double crawled = Figure(log, "crawled ", "crawled ");
  const double crawl_s = Figure(log, "crawled ", " in ");
  const double checked = Figure(log, "engine check: ", "engine check: ");
  const double check_s = Figure(log, "engine check: ", " pages in ");
  const double not_checked = Figure(log, "engine check: ", "pages/s, ");
  const double check_rate = check_s > 0 ? checked / check_s : 0;
  const double crawl_rate = crawl_s > 0 ? crawled / crawl_s : 0;
  std::printf(
      "BENCH engine_check pages_per_s=%.2f crawl_pages_per_s=%.2f ratio=%.3f check_s=%.2f "
      "crawl_s=%.1f pages=%.0f not_checked=%.0f\n",
      check_rate, crawl_rate, check_rate > 0 ? crawl_rate / check_rate : 0.0, check_s, crawl_s,
      checked, not_checked);
  const bool ok = exit_code == 0 && checked == kPages && crawled == kPages;
  if (!ok) {
    std::fprintf(stderr, "engine_check: lanzhou-crawl ended with %d; its log is %s\n", exit_code,
                 log.c_str());
    return 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
