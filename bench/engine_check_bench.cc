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
#include "tests/support/folder_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 200;

std::string PagePath(int i) { return i == 0 ? "/index.htm" : "/p/" + std::to_string(i) + ".htm"; }

// Page i links to its two children in a binary tree and to the next page.
std::string Page(int i) {
  const std::string n = std::to_string(i);
  std::string html = "<!DOCTYPE html><html><head><title>Page " + n +
                     "</title><link rel=\"stylesheet\" href=\"/css/site.css\"></head><body>"
                     "<img src=\"/img/logo.gif\"><img src=\"/img/p" +
                     n + ".gif\"><p>" + std::string(2000, 'x') +
                     "</p><script src=\"/js/page.js\"></script>";
  for (int next : {2 * i + 1, 2 * i + 2, i + 1}) {
    if (next < kPages)
      html += "<a href=\"" + PagePath(next) + "\">" + std::to_string(next) + "</a> ";
  }
  return html + "</body></html>\n";
}

void Write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string Gif() {
  static const unsigned char kPixel[] = {
      'G', 'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0,   0,
      0,   0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0,    0,    0, 0x2c, 0,   0,
      0,   0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, 0,    0x3b};
  return std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
}

void MakeSite(const fs::path& root) {
  for (int i = 0; i < kPages; ++i) {
    Write(root / PagePath(i).substr(1), Page(i));
    Write(root / ("img/p" + std::to_string(i) + ".gif"), Gif());
  }
  Write(root / "css/site.css", "body { background: url(/img/back.gif) } p { color: #333 }\n");
  Write(root / "img/back.gif", Gif());
  Write(root / "img/logo.gif", Gif());
  Write(root / "img/extra.gif", Gif());
  Write(root / "data/page.json", "{\"extra\": \"/img/extra.gif\"}\n");
  Write(root / "js/page.js",
        "fetch('/data/page.json').then(r => r.json()).then(d => {\n"
        "  const picture = new Image(); picture.src = d.extra; document.body.append(picture);\n"
        "});\n");
}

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
  MakeSite(dir / "site");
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
