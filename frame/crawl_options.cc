/*
 * Parses lanzhou-crawl's command line. Each argument is offered first to the capture's parser and
 * then to the crawl's own options, and the first failure ends parsing with a one-line error.
 * Helpers that take a value move the index i onto it through TakeOptionValue, so the loop's ++i
 * reaches the next option. Numbers are range-checked and regular expressions are compiled once,
 * only to reject bad ones; the pattern strings are what is stored. The check for --address and
 * --out comes only after every argument is read.
 */
#include "frame/crawl_options.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <thread>

#include "crawl/scope.h"

namespace lanzhou {
namespace {

// A whole number from `low` to `high` as the value of `option`.
template <typename Number>
bool TakeNumber(const std::vector<std::string>& args, size_t& i, Number low, Number high,
                Number& number, std::string& error) {
  // Copied before TakeOptionValue moves i on, so the error names the option rather than its value.
  const std::string option = args[i];
  std::string value;
  if (!TakeOptionValue(args, i, value, error)) return false;
  Number parsed{};
  // The whole value must parse: "12x" leaves end short of the string's end, "-1" fails for size_t,
  // and --views 9 is above kMaxViews (8).
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (ec != std::errc() || end != value.data() + value.size() || parsed < low || parsed > high) {
    error = "option " + option + " needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not \"" + value + "\"";
    return false;
  }
  number = parsed;
  return true;
}

bool TakeExpression(const std::vector<std::string>& args, size_t& i, std::vector<std::string>& list,
                    std::string& error) {
  const std::string option = args[i];
  std::string value;
  if (!TakeOptionValue(args, i, value, error)) return false;
  try {
    // Compiled only to validate: a pattern such as "(" throws regex_error here, not later during
    // the crawl.
    std::regex check(value);
  } catch (const std::regex_error&) {
    error = "option " + option + " needs a regular expression, not \"" + value + "\"";
    return false;
  }
  list.push_back(value);
  return true;
}

bool TakeCrawlOption(const std::vector<std::string>& args, size_t& i, CrawlOptions& o,
                     std::string& error) {
  const std::string& a = args[i];
  if (a == "--scope") {
    // The parsed kind only validates the text; o.scope keeps the string, which is what the crawl
    // receives.
    crawl::ScopeKind kind;
    if (!TakeOptionValue(args, i, o.scope, error)) return false;
    if (crawl::ParseScopeKind(o.scope, kind)) return true;
    error = "option --scope takes host, prefix or domain, not \"" + o.scope + "\"";
    return false;
  }
  if (a == "--include") return TakeExpression(args, i, o.includes, error);
  if (a == "--exclude") return TakeExpression(args, i, o.excludes, error);
  // The explicit size_t makes the literal bounds match o.max_pages; without it the template
  // deduction would conflict between int and size_t.
  if (a == "--max-pages") return TakeNumber<size_t>(args, i, 1, 10000000, o.max_pages, error);
  // The lowest accepted value is 0, so the default -1 (no limit) can only come from leaving the
  // option out.
  if (a == "--max-depth") return TakeNumber(args, i, 0, 1000000, o.max_depth, error);
  if (a == "--views") return TakeNumber(args, i, 1, kMaxViews, o.views, error);
  if (a == "--delay") return TakeNumber(args, i, 0, 3600000, o.delay_ms, error);
  if (a == "--keep-cache") return TakeOptionValue(args, i, o.keep_cache, error);
  if (a == "--warc") return TakeOptionValue(args, i, o.capture.warc, error);
  if (a == "--wacz") return TakeOptionValue(args, i, o.capture.wacz, error);
  if (a == "--seeds-from") return TakeOptionValue(args, i, o.seeds_from, error);
  // A flag without a value, so i is not advanced.
  if (a == "--ignore-robots") {
    o.ignore_robots = true;
    return true;
  }
  error = "unknown argument: " + a;
  return false;
}

bool CheckComplete(const CrawlOptions& o, std::string& error) {
  if (o.capture.address.empty() || o.capture.out.empty()) {
    error = "--address and --out are required";
    return false;
  }
  return true;
}

}  // namespace

// hardware_concurrency may return 0 when unknown, and the clamp still gives 1. One processor gives
// 2; four give 8, clamped to 4.
int DefaultViews() {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(2 * processors, 1, kMaxDefaultViews);
}

bool ParseCrawlOptions(const std::vector<std::string>& args, CrawlOptions& options,
                       std::string& error) {
  // Set before the loop so that a --views argument overrides the machine default.
  options.views = DefaultViews();
  for (size_t i = 0; i < args.size(); ++i) {
    bool ok = true;
    // When the capture parser does not know the argument it returns false and the crawl's options
    // are tried; when it knows it, ok carries its outcome.
    if (!TakeCaptureOption(args, i, options.capture, ok, error)) {
      ok = TakeCrawlOption(args, i, options, error);
    }
    if (!ok) return false;
  }
  return CheckComplete(options, error);
}

// The --views line's "1 to 8" and "at most 4" repeat kMaxViews and kMaxDefaultViews and must be
// kept in step with them by hand.
std::string CrawlUsage() {
  return "usage: lanzhou-crawl --address URL --out DIR [--site-host] [--no-rewrite] [--suffix S]\n"
         "                     [--scope host|prefix|domain] [--include RE] [--exclude RE]\n"
         "                     [--max-pages N] [--max-depth N] [--views N] [--delay MS]\n"
         "                     [--ignore-robots] [--keep-cache DIR] [--warc FILE.warc.gz]\n"
         "                     [--wacz FILE.wacz] [--seeds-from WWW-report.json]\n"
         "  --address URL     start address, http://host/... or https://host/...\n"
         "  --out DIR         output folder; the site lands in DIR/WWW\n"
         "  --site-host       keep only the site's own records (default: save all hosts)\n"
         "  --no-rewrite      copy text files as they are (default: rewrite absolute links)\n"
         "  --suffix S        default suffix of index file names (default: htm)\n"
         "  --scope S         host: the host and its www. twin (default); prefix: the start\n"
         "                    address's folder and below; domain: every sub-domain\n"
         "  --include RE      open only pages whose address matches RE (repeatable)\n"
         "  --exclude RE      never open pages whose address matches RE (repeatable)\n"
         "  --max-pages N     open at most N pages (default: 5000)\n"
         "  --max-depth N     follow links at most N steps from the start (default: no limit)\n"
         "  --views N         pages open at once, 1 to 8 (default: two per processor, at most 4)\n"
         "  --delay MS        wait MS milliseconds between two pages of a view (default: 0)\n"
         "  --ignore-robots   do not read or obey robots.txt\n"
         "  --keep-cache DIR  record into DIR (missing or empty) and keep it, for\n"
         "                    lanzhou-harvest --cache DIR\n"
         "  --warc FILE       also write what the crawl loaded as a WARC file, its CDXJ\n"
         "                    index beside it\n"
         "  --wacz FILE       also write what the crawl loaded as a WACZ package\n"
         "  --seeds-from F    capture again the addresses the report F (WWW-report.json of\n"
         "                    an earlier run) names to capture again, and add them to the\n"
         "                    copy in DIR/WWW\n";
}

}  // namespace lanzhou
