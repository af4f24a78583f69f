// The crawl's progress on standard error. On a terminal one line is redrawn in place:
//
//   "\r\x1b[K12 pages, 30 queued, 1 failed, 2.4 pages/s  http://site/a.html"
//
// on a pipe or in a file each finished page gets a plain line of its own:
//
//   "page 12 loaded http://site/a.html (30 queued, 1 failed)"
//
// and at the end a summary: "crawled 120 pages, 340 resources, 1288490 bytes, 3 failures in
// 45.2 s", then one line per failed page. Addresses and reasons come from the web: control
// characters in them are shown as "?", so a page cannot steer the terminal.
#ifndef CRAWL_PROGRESS_TEXT_H_
#define CRAWL_PROGRESS_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "crawl/crawl_counts.h"

namespace lanzhou::crawl {

// The terminal line, with the carriage return and the erase-to-end that redraw it, no line
// end, at most `columns` characters shown (the address is cut at its end to fit).
std::string TerminalProgressLine(const CrawlCounts& counts, std::size_t columns);

// The plain line for one finished page, with its line end.
std::string PageProgressLine(const PageEvent& page, const CrawlCounts& counts);

struct CrawlSummary {
  std::size_t pages = 0;
  std::size_t resources = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
  // "address (reason)" of each failed page.
  std::vector<std::string> failures;
};

// The summary lines, each with its line end.
std::string SummaryText(const CrawlSummary& summary);

// `text` with every control character (and DEL) replaced by "?".
std::string Printable(const std::string& text);

}  // namespace lanzhou::crawl

#endif  // CRAWL_PROGRESS_TEXT_H_
