/*
 * Turns crawl events into output: a terminal gets one line redrawn at each start and finish, other
 * streams one line per finished page.
 */
#include "crawl/progress_printer.h"

namespace lanzhou::crawl {

void ProgressPrinter::Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void ProgressPrinter::PageStarted(const CrawlCounts& counts) {
  if (!terminal_) return;
  Write(TerminalProgressLine(counts, columns_));
  drawn_ = true;
}

void ProgressPrinter::PageFinished(const PageEvent& page, const CrawlCounts& counts) {
  if (terminal_) {
    Write(TerminalProgressLine(counts, columns_));
    drawn_ = true;
  } else {
    Write(PageProgressLine(page, counts));
  }
}

void ProgressPrinter::Close() {
  // Only a drawn line needs ending; a second Close writes nothing.
  if (drawn_) Write("\n");
  drawn_ = false;
}

}  // namespace lanzhou::crawl
