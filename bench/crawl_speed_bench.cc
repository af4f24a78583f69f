// How fast lanzhou-crawl copies a generated site of 1,000 pages, each with the site's style
// sheet (and the image it names), a shared logo and an image of its own, against
// wget -m -p on the same site, and how much memory the engine takes meanwhile. The crawl runs
// with its defaults and no display, so it starts its own X server as on a server machine.
// Prints
//   BENCH crawl_speed ratio=<our seconds>/<wget seconds> ours=<s> peer=<s> crawl_s=<s>
//   pages=N wget_pages=N pages_per_s=X peak_rss_mib=M hwm_sum_mib=H xvfb_rss_mib=X views_s=S
//   close_s=S capture_check_s=S engine_check_s=S
// ours is the whole run, crawl and capture; crawl_s the crawl alone, as its summary gives it,
// and pages_per_s the crawl's rate (pages over crawl_s; over the whole run when the log has no
// summary). The phases of the run follow, from its log: views_s opening the engine's views,
// close_s closing them (their last stores), capture_check_s the capture with the check of the
// copy, of which engine_check_s the check in the engine.
// peak_rss_mib is the largest sum of the resident sizes of lanzhou-crawl and the engine's
// processes (the X server apart) sampled every 100 ms; hwm_sum_mib the sum of each one's own
// peak (VmHWM), an upper bound.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"
#include "bench/tree_site.h"
#include "tests/support/folder_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 1000;

// The seconds a phase took, from the last line of the log that starts with `prefix` and gives
// them after " in " ("crawled N pages, ... in S s", "capture and check in S s"); -1 when there
// is no such line.
double PhaseSeconds(const fs::path& log, const std::string& prefix) {
  std::ifstream in(log);
  double seconds = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t in_at = line.rfind(" in ");
    if (in_at != std::string::npos) seconds = std::atof(line.c_str() + in_at + 4);
  }
  return seconds;
}

int CountPages(const fs::path& root) {
  int pages = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".htm") ++pages;
  }
  return pages;
}

// The processes below `root` (itself included), from /proc.
std::vector<int> ProcessTree(int root) {
  std::map<int, std::vector<int>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int parent = 0;
    rest >> state >> parent;
    children[parent].push_back(std::stoi(name));
  }
  std::vector<int> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    const std::vector<int>& below = children[tree[i]];
    tree.insert(tree.end(), below.begin(), below.end());
  }
  return tree;
}

struct ProcessMemory {
  std::string name;
  long rss_kib = 0;
  long hwm_kib = 0;
};

bool ReadMemory(int pid, ProcessMemory& memory) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  bool any = false;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    fields >> key;
    if (key == "Name:") fields >> memory.name;
    if (key == "VmRSS:") any = static_cast<bool>(fields >> memory.rss_kib);
    if (key == "VmHWM:") fields >> memory.hwm_kib;
  }
  return any;
}

struct CrawlRun {
  double seconds = 0;
  int exit_code = -1;
  double peak_rss_mib = 0;  // the engine's processes together, the X server apart
  double hwm_sum_mib = 0;
  double xvfb_rss_mib = 0;
};

CrawlRun RunCrawl(const std::string& address, const fs::path& out) {
  CrawlRun run;
  const auto start = Clock::now();
  const pid_t pid = lanzhou::bench::StartWithoutDisplay(
      {LANZHOU_CRAWL_PATH, "--address", address, "--out", out.string()}, out.string() + ".log");
  std::map<int, long> hwm;  // each process's own peak, by id
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    long engine_kib = 0;
    long xvfb_kib = 0;
    for (int process : ProcessTree(pid)) {
      ProcessMemory memory;
      if (!ReadMemory(process, memory)) continue;
      if (memory.name == "Xvfb") {
        xvfb_kib += memory.rss_kib;
        continue;
      }
      engine_kib += memory.rss_kib;
      hwm[process] = std::max(hwm[process], memory.hwm_kib);
    }
    run.peak_rss_mib = std::max(run.peak_rss_mib, engine_kib / 1024.0);
    run.xvfb_rss_mib = std::max(run.xvfb_rss_mib, xvfb_kib / 1024.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (const auto& [process, kib] : hwm) run.hwm_sum_mib += kib / 1024.0;
  return run;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lanzhou-crawl-speed-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  setenv("TMP", (dir / "Temp").c_str(), 1);
  fs::create_directories(dir / "Temp");
  lanzhou::bench::WriteTreeSite(dir / "site", kPages, /*scripted=*/false);
  lanzhou::testing::FolderServer site((dir / "site").string());
  const std::string address = site.origin() + "/index.htm";

  const lanzhou::bench::ChildRun wget = lanzhou::bench::RunChild(
      {"wget", "-m", "-p", "-nH", "-q", "-P", (dir / "wget").string(), address});
  const CrawlRun ours = RunCrawl(address, dir / "ours");
  const int our_pages = CountPages(dir / "ours" / "WWW");
  const int wget_pages = CountPages(dir / "wget");
  const fs::path log = dir / "ours.log";
  const double crawl_seconds = PhaseSeconds(log, "crawled ");
  if (ours.exit_code != 0) {
    std::fprintf(stderr, "crawl_speed: lanzhou-crawl ended with %d; its log is in %s.log\n",
                 ours.exit_code, (dir / "ours").c_str());
  }
  std::printf(
      "BENCH crawl_speed ratio=%.3f ours=%.3f peer=%.3f crawl_s=%.1f pages=%d wget_pages=%d "
      "pages_per_s=%.2f peak_rss_mib=%.0f hwm_sum_mib=%.0f xvfb_rss_mib=%.0f views_s=%.2f "
      "close_s=%.2f capture_check_s=%.2f engine_check_s=%.2f\n",
      ours.seconds / wget.seconds, ours.seconds, wget.seconds, crawl_seconds, our_pages, wget_pages,
      our_pages / (crawl_seconds > 0 ? crawl_seconds : ours.seconds), ours.peak_rss_mib,
      ours.hwm_sum_mib, ours.xvfb_rss_mib, PhaseSeconds(log, "views opened"),
      PhaseSeconds(log, "views closed"), PhaseSeconds(log, "capture and check"),
      PhaseSeconds(log, "engine check: "));
  // CRAWL_SPEED_KEEP=1 keeps the site, the copies and the crawl's log to look at.
  if (std::getenv("CRAWL_SPEED_KEEP") != nullptr) {
    std::fprintf(stderr, "crawl_speed: kept %s\n", dir.c_str());
  } else if (ours.exit_code == 0) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return ours.exit_code == 0 && our_pages == kPages ? 0 : 1;
}
