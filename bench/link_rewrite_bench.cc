// Link rewriting of a 64 MiB text file with a link every few hundred bytes, placed the way a
// capture places it (read, fourteen replacements, write), against copying the same file
// with cp.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/harness.h"
#include "capture/capture_context.h"
#include "capture/placement.h"

namespace {

namespace fs = std::filesystem;
using lanzhou::Text;

constexpr size_t kFileSize = 64u << 20;
constexpr int kRounds = 7;

// Paragraphs of filler with links into the site in several forms and links elsewhere.
std::string MakePage() {
  const char* links[] = {"http://www.site.com/news/item",       "https://www.site.com/img/logo",
                         "http://cdn.example.org/lib/script",   "HTTP://WWW.www.site.com/a/b",
                         "https://static.example.net/css/main", "http://www.site.com/"};
  std::string page;
  page.reserve(kFileSize + 1024);
  for (int i = 0; page.size() < kFileSize; ++i) {
    page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor ";
    page += "incididunt ut labore et dolore magna aliqua: ut enim ad minim veniam, quis ";
    page += "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.";
    page += "<a href=\"" + std::string(links[i % 6]) + std::to_string(i) + ".htm\">more</a></p>\n";
  }
  page.resize(kFileSize);
  return page;
}

}  // namespace

int main() {
  char folder_template[] = "/tmp/lanzhou-bench-XXXXXX";
  fs::path folder = mkdtemp(folder_template);
  fs::create_directories(folder / "cache" / "ABCD1234");
  fs::create_directories(folder / "run" / "www.site.com");
  fs::path source = folder / "cache" / "ABCD1234" / "page[1].htm";
  std::ofstream(source, std::ios::binary) << MakePage();

  lanzhou::PlainCaptureControls controls;
  lanzhou::CaptureContext context(controls);
  context.target_host = "www.site.com";
  auto platform = [](const fs::path& p) {
    std::string s = p.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  };
  fs::path placed = folder / "run" / "www.site.com" / "page.htm";
  fs::path copied = folder / "copy.htm";

  auto ours = [&] {
    fs::remove(placed);
    Text from = platform(source), to = platform(placed), address = "http://www.site.com/page.htm";
    lanzhou::PlaceCapturedFile(context, from, to, address);
  };
  auto peer = [&] {
    fs::remove(copied);
    lanzhou::bench::RunChild({"cp", source.string(), copied.string()});
  };
  ours();  // warm the page cache and check the result once
  bool sound = fs::file_size(placed) < kFileSize && controls.log.empty();
  lanzhou::bench::Comparison c = lanzhou::bench::CompareAlternating(ours, peer, kRounds);
  lanzhou::bench::PrintBench("link_rewrite", c);
  fs::remove_all(folder);
  if (!sound) std::fprintf(stderr, "link_rewrite: the placed file is not rewritten\n");
  return sound ? 0 : 1;
}
