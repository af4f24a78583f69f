/*
 * Formats the crawl's progress texts from counters and page events: the redrawn terminal line, the
 * plain line per finished page and the end summary, with every web-supplied string passed through
 * Printable.
 */
#include "crawl/progress_text.h"

#include <cstdio>

namespace lanzhou::crawl {
namespace {

// One decimal, e.g. 2.43 gives "2.4"; snprintf truncates instead of overflowing.
std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Singular only for exactly 1; 0 gives "0 pages".
std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

double PagesPerSecond(const CrawlCounts& counts) {
  // Zero seconds yields 0 instead of dividing by zero; e.g. 12 done in 5 s gives 2.4.
  return counts.seconds > 0 ? static_cast<double>(counts.done) / counts.seconds : 0.0;
}

const char* KindWord(PageEvent::Kind kind) {
  switch (kind) {
    case PageEvent::Kind::kLoaded:
      return "loaded";
    case PageEvent::Kind::kTimedOut:
      return "timed out";
    case PageEvent::Kind::kFailed:
      return "failed";
    case PageEvent::Kind::kCancelled:
      return "cut short";
  }
  return "";
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x80 and above pass, so UTF-8 text survives; C0 controls and DEL become "?".
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

std::string TerminalProgressLine(const CrawlCounts& counts, std::size_t columns) {
  std::string line = Plural(counts.done, "page", "pages") + ", " + std::to_string(counts.queued) +
                     " queued, " + std::to_string(counts.failed) + " failed, " +
                     OneDecimal(PagesPerSecond(counts)) + " pages/s";
  if (!counts.current.empty()) line += "  " + Printable(counts.current);
  // A line longer than the terminal would wrap, and the carriage return would then redraw
  // only its last part.
  if (line.size() > columns) line.resize(columns);
  // The carriage return goes to the line start and the escape erases the old tail; the columns cut
  // does not count this prefix.
  return "\r\x1b[K" + line;
}

std::string PageProgressLine(const PageEvent& page, const CrawlCounts& counts) {
  // Numbers pages by done plus failed: 11 done and 1 failed prints "page 12".
  std::string line = "page " + std::to_string(counts.done + counts.failed) + " " +
                     KindWord(page.kind) + " " + Printable(page.address);
  if (page.kind == PageEvent::Kind::kFailed) line += " (" + Printable(page.error) + ")";
  return line + " (" + std::to_string(counts.queued) + " queued, " + std::to_string(counts.failed) +
         " failed)\n";
}

std::string SummaryText(const CrawlSummary& summary) {
  std::string text = "crawled " + Plural(summary.pages, "page", "pages") + ", " +
                     Plural(summary.resources, "resource", "resources") + ", " +
                     std::to_string(summary.bytes) + " bytes, " +
                     Plural(summary.failures.size(), "failure", "failures") + " in " +
                     OneDecimal(summary.seconds) + " s\n";
  // Failures come after the totals, each sanitised, one per line.
  for (const std::string& failure : summary.failures)
    text += "failed: " + Printable(failure) + "\n";
  return text;
}

}  // namespace lanzhou::crawl
