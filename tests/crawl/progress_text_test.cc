/*
 * Checks the crawl's progress text. TerminalProgressLine redraws one line in place, and
 * PageProgressLine writes one line per finished page. SummaryText closes the crawl, and
 * ProgressPrinter picks a form as an observer. Text from the web keeps its printable characters,
 * with control characters replaced by "?".
 */
#include "crawl/progress_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "crawl/progress_printer.h"

namespace lanzhou::crawl {
namespace {

// 12 pages in 5 seconds gives the 2.4 pages/s shown below.
const CrawlCounts kCounts{
    .done = 12, .queued = 30, .failed = 1, .seconds = 5, .current = "http://s/a"};

// "\r" returns to the line's start and the escape that follows clears what the old line left. With
// no seconds the rate is 0.0, one page is singular, and no current address means no trailing gap.
TEST(ProgressTextTest, TerminalLineIsRedrawnInPlace) {
  EXPECT_EQ(TerminalProgressLine(kCounts, 200),
            "\r\x1b[K12 pages, 30 queued, 1 failed, 2.4 pages/s  http://s/a");
  EXPECT_EQ(TerminalProgressLine({.done = 1}, 200),
            "\r\x1b[K1 page, 0 queued, 0 failed, 0.0 pages/s");
  // Cut to the terminal's width, or it would wrap and the redraw would leave its head behind.
  EXPECT_EQ(TerminalProgressLine(kCounts, 20), "\r\x1b[K12 pages, 30 queued,");
}

// Each kind has its own wording, with a cancelled page reading "cut short". Only a failure adds
// its reason in parentheses.
TEST(ProgressTextTest, PlainLinePerPage) {
  const struct {
    PageEvent page;
    const char* line;
  } cases[] = {
      {{"http://s/a", PageEvent::Kind::kLoaded, ""},
       "page 13 loaded http://s/a (30 queued, 1 failed)\n"},
      {{"http://s/b", PageEvent::Kind::kTimedOut, ""},
       "page 13 timed out http://s/b (30 queued, 1 failed)\n"},
      {{"http://s/c", PageEvent::Kind::kFailed, "HTTP 404"},
       "page 13 failed http://s/c (HTTP 404) (30 queued, 1 failed)\n"},
      {{"http://s/d", PageEvent::Kind::kCancelled, ""},
       "page 13 cut short http://s/d (30 queued, 1 failed)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(PageProgressLine(c.page, kCounts), c.line);
}

// Failures are counted from the list and each gets its own line. Seconds show one decimal, and one
// page or resource is singular.
TEST(ProgressTextTest, SummaryNamesEveryFailure) {
  EXPECT_EQ(SummaryText({.pages = 120,
                         .resources = 340,
                         .bytes = 1288490,
                         .seconds = 45.25,
                         .failures = {"http://s/x (HTTP 404)", "http://s/y (connection refused)"}}),
            "crawled 120 pages, 340 resources, 1288490 bytes, 2 failures in 45.2 s\n"
            "failed: http://s/x (HTTP 404)\n"
            "failed: http://s/y (connection refused)\n");
  EXPECT_EQ(SummaryText({.pages = 1, .resources = 1, .bytes = 0, .seconds = 0, .failures = {}}),
            "crawled 1 page, 1 resource, 0 bytes, 0 failures in 0.0 s\n");
}

// The escape, bell, carriage return and newline each become "?". For the summary, the test only
// asks that no escape byte survives.
TEST(ProgressTextTest, ControlCharactersFromTheWebCannotSteerTheTerminal) {
  const CrawlCounts counts{.done = 1, .current = "http://s/\x1b]0;owned\x07x"};
  EXPECT_EQ(TerminalProgressLine(counts, 200),
            "\r\x1b[K1 page, 0 queued, 0 failed, 0.0 pages/s  http://s/?]0;owned?x");
  EXPECT_EQ(PageProgressLine({"http://s/\r", PageEvent::Kind::kFailed, "bad\nreason"}, {}),
            "page 0 failed http://s/? (bad?reason) (0 queued, 0 failed)\n");
  EXPECT_EQ(SummaryText({.failures = {"a\x1b[2Jb"}}).find('\x1b'), std::string::npos);
}

// open_memstream collects the printer's output in a malloc'd buffer. fclose fixes buffer and size
// before they are read, and free releases it.
std::string Printed(bool terminal) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ProgressPrinter printer(out, terminal, 200);
  printer.PageStarted({.done = 0, .queued = 0, .current = "http://s/"});
  printer.PageFinished({"http://s/", PageEvent::Kind::kLoaded, ""},
                       {.done = 1, .queued = 2, .current = "http://s/"});
  printer.Close();
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// On a terminal, both the start and the finish redraw the line, and the output ends with a newline
// after the last redraw. On a pipe, only the finished page prints, as one plain line.
TEST(ProgressPrinterTest, TerminalOrPipe) {
  EXPECT_EQ(Printed(true),
            "\r\x1b[K0 pages, 0 queued, 0 failed, 0.0 pages/s  http://s/"
            "\r\x1b[K1 page, 2 queued, 0 failed, 0.0 pages/s  http://s/\n");
  EXPECT_EQ(Printed(false), "page 1 loaded http://s/ (2 queued, 0 failed)\n");
}

}  // namespace
}  // namespace lanzhou::crawl
