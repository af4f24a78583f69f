// Writes the crawl's progress (progress_text.h) to a stream as the pages start and end.
#ifndef CRAWL_PROGRESS_PRINTER_H_
#define CRAWL_PROGRESS_PRINTER_H_

#include <cstdio>

#include "crawl/crawler.h"
#include "crawl/progress_text.h"

namespace lanzhou::crawl {

class ProgressPrinter : public CrawlObserver {
 public:
  // `terminal`: redraw one line of at most `columns` characters; otherwise a line per page.
  ProgressPrinter(std::FILE* out, bool terminal, std::size_t columns)
      : out_(out), terminal_(terminal), columns_(columns) {}

  void PageStarted(const CrawlCounts& counts) override;
  void PageFinished(const PageEvent& page, const CrawlCounts& counts) override;
  // Ends the redrawn line, so that what follows starts on a line of its own.
  void Close();

 private:
  void Write(const std::string& text);

  std::FILE* out_;
  bool terminal_;
  std::size_t columns_;
  bool drawn_ = false;
};

}  // namespace lanzhou::crawl

#endif  // CRAWL_PROGRESS_PRINTER_H_
