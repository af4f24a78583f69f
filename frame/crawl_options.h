// The command line of lanzhou-crawl: the capture's options as lanzhou-harvest takes them (its
// cache is the crawl's own), and the crawl's.
#ifndef FRAME_CRAWL_OPTIONS_H_
#define FRAME_CRAWL_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "frame/harvest_options.h"

namespace lanzhou {

struct CrawlOptions {
  // Cache left empty: the crawl records into a cache of its own; warc and wacz: the archives
  // of that cache.
  HarvestOptions capture;
  std::string scope = "host";
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  std::size_t max_pages = 5000;
  int max_depth = -1;  // no limit
  int views = 0;       // 0 until parsed: then the default of the machine
  int delay_ms = 0;
  bool ignore_robots = false;
  std::string keep_cache;  // empty: the crawl's cache is removed at the end
  // A report of an earlier check (WWW-report.json): its addresses to capture again are crawled,
  // each alone, and added to the copy in OUT/WWW. Empty: the site is crawled from its address.
  std::string seeds_from;
};

// Pages open at once by default: two per processor, at most kMaxDefaultViews. A view spends
// much of a page waiting (for the network to go quiet, for the page to render), which another
// view's page fills; each view is a browser process of its own, and more than
// kMaxDefaultViews of them would take too much memory on sites with heavy pages.
int DefaultViews();
inline constexpr int kMaxViews = 8;
inline constexpr int kMaxDefaultViews = 4;

// Parses the arguments (without the program name). On failure gives false and sets `error`
// to a one-line reason.
bool ParseCrawlOptions(const std::vector<std::string>& args, CrawlOptions& options,
                       std::string& error);

// The usage text, several lines, ending with a line end.
std::string CrawlUsage();

}  // namespace lanzhou

#endif  // FRAME_CRAWL_OPTIONS_H_
