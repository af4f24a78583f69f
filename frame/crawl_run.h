// lanzhou-crawl's work, apart from its command line and the browser engine: the checks, the
// crawl of the site into a browser cache of its own through the page loaders it is given, the
// progress and summary on standard error, then the capture of lanzhou-harvest on that cache
// into OUT/WWW, and the exit status with its message.
#ifndef FRAME_CRAWL_RUN_H_
#define FRAME_CRAWL_RUN_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crawl/crawler.h"
#include "crawl/page_loader.h"
#include "frame/crawl_options.h"
#include "frame/harvest.h"
#include "frame/stop_signals.h"

namespace lanzhou {

// The browser views of a crawl, as page loaders. Destroying the set ends the views, with every
// write into the cache they still had to make: the capture reads the cache only after that.
class LoaderSet {
 public:
  virtual ~LoaderSet() = default;
  virtual std::vector<crawl::PageLoader*> loaders() = 0;
};

// Opens `views` page loaders recording into the browser cache folder `cache_folder`, or gives
// null with `reason` set when the engine cannot. Called on the crawl's thread.
using LoaderOpener = std::function<std::unique_ptr<LoaderSet>(
    int views, const std::string& cache_folder, std::string* reason)>;

// Where the progress goes.
struct CrawlConsole {
  std::FILE* err = stderr;
  bool terminal = false;     // one line redrawn in place, else a line per page
  std::size_t columns = 80;  // the terminal's width
};

// The crawl's product token in robots.txt ("User-agent: lanzhou-crawl").
inline constexpr char kCrawlerToken[] = "lanzhou-crawl";

// Exit code 1 with the reason when the options' address is no http or https address the crawl
// can open; exit code 0 otherwise. RunCrawlFront checks it first; the program checks it before
// it starts a display.
HarvestStatus CheckCrawlAddress(const CrawlOptions& options);

// The whole run. `signals` is made with two signals to stop: the first ends the crawl (the
// pages open finish) and the capture then runs on what was loaded; the second stops the
// capture as lanzhou-harvest stops, and nothing of the run is left. `settings` gives the crawl
// settings the options do not name (time limits, the stop grace).
HarvestStatus RunCrawlFront(const CrawlOptions& options, const StopSignals& signals,
                            const LoaderOpener& open_loaders, const CrawlConsole& console,
                            const crawl::CrawlSettings& settings = {});

}  // namespace lanzhou

#endif  // FRAME_CRAWL_RUN_H_
