#include "frame/crawl_run.h"

#include <signal.h>

#include <optional>
#include <regex>

#include "crawl/address.h"
#include "crawl/progress_printer.h"
#include "crawl/robots_cache.h"
#include "crawl/scope.h"
#include "frame/crawl_cache.h"
#include "frame/output_folder_lock.h"

namespace lanzhou {
namespace {

HarvestStatus Fail(const std::string& message) { return {1, message}; }

const char* SignalName(int signal_number) { return signal_number == SIGINT ? "SIGINT" : "SIGTERM"; }

std::string AsItWas(const std::string& out) { return out + "/WWW is as it was"; }

crawl::Scope MakeScope(const CrawlOptions& options, const crawl::AddressParts& start) {
  crawl::ScopeKind kind = crawl::ScopeKind::kHost;
  crawl::ParseScopeKind(options.scope, kind);
  crawl::Scope scope(start, kind);
  for (const std::string& include : options.includes) scope.AddInclude(std::regex(include));
  for (const std::string& exclude : options.excludes) scope.AddExclude(std::regex(exclude));
  return scope;
}

crawl::CrawlSettings SettingsOf(const CrawlOptions& options, crawl::CrawlSettings settings) {
  settings.limits.max_pages = options.max_pages;
  settings.limits.max_depth = options.max_depth;
  settings.delay = std::chrono::milliseconds(options.delay_ms);
  return settings;
}

void Print(const CrawlConsole& console, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), console.err);
  std::fflush(console.err);
}

void PrintSummary(const CrawlConsole& console, const crawl::CrawlReport& report,
                  const std::string& cache_folder) {
  const CacheContents contents = CountCacheContents(cache_folder);
  crawl::CrawlSummary summary{.pages = report.pages(),
                              .resources = contents.files,
                              .bytes = contents.bytes,
                              .seconds = report.seconds,
                              .failures = {}};
  for (const crawl::CrawlFailure& failure : report.failures) {
    summary.failures.push_back(failure.address + " (" + failure.error + ")");
  }
  Print(console, crawl::SummaryText(summary));
}

// Why the crawl loaded no page, for a run that stops there.
std::string NothingCrawled(const crawl::CrawlReport& report, const crawl::AddressParts& start,
                           const std::string& out) {
  const std::string address = start.Text();
  switch (report.refusal) {
    case crawl::StartRefusal::kBadAddress:
      return "the address " + address + " is no http or https address the crawl can open";
    case crawl::StartRefusal::kOutOfScope:
      return "the address " + address +
             " lies outside the crawl's scope (--scope, --include, --exclude), so there is no "
             "page to crawl; " +
             AsItWas(out);
    case crawl::StartRefusal::kRobots:
      return "robots.txt of " + start.scheme + "://" + start.Authority() +
             " forbids the crawl to open " + address + " (--ignore-robots crawls it anyway); " +
             AsItWas(out);
    case crawl::StartRefusal::kRobotsUnreachable:
      // Not even robots.txt got an answer: the site is down or the address wrong.
      if (report.refusal_reason.rfind("no answer", 0) == 0) {
        return "the site cannot be reached: " + address + " (robots.txt: " + report.refusal_reason +
               "); " + AsItWas(out);
      }
      return "robots.txt of " + start.scheme + "://" + start.Authority() + " cannot be read (" +
             report.refusal_reason +
             "), so the site counts as forbidding everything (--ignore-robots crawls it "
             "anyway); " +
             AsItWas(out);
    case crawl::StartRefusal::kNone:
      break;
  }
  if (report.failures.empty()) return "no page of " + address + " was loaded; " + AsItWas(out);
  const crawl::CrawlFailure& first = report.failures.front();
  if (first.status == 0) {
    return "the site cannot be reached: " + address + " (" + first.error + "); " + AsItWas(out);
  }
  return "the site gave no page: " + address + " (" + first.error + "); " + AsItWas(out);
}

// The crawl into the cache, with the output folder locked; nothing when it ran.
std::optional<HarvestStatus> CrawlSite(
    const CrawlOptions& options, const crawl::AddressParts& start, const std::string& cache_folder,
    const std::string& out, const StopSignals& signals, const LoaderOpener& open_loaders,
    const CrawlConsole& console, const crawl::CrawlSettings& settings, crawl::CrawlReport& report) {
  OutputFolderLock lock(out);
  if (!lock.held()) {
    return Fail("another run is working in the output folder " + out +
                " (or its lock file cannot be made); try again when it has ended");
  }
  std::string reason;
  std::unique_ptr<LoaderSet> views = open_loaders(options.views, cache_folder, &reason);
  if (views == nullptr || views->loaders().empty()) {
    return Fail("the browser engine could not open its views (" + reason + "); " + AsItWas(out));
  }
  const crawl::Scope scope = MakeScope(options, start);
  crawl::RobotsCache robots(
      [&signals](const std::string& address) {
        return crawl::FetchRobotsOverHttp(address, &signals.signalled());
      },
      kCrawlerToken);
  // One column short of the width: a line that fills the last column wraps on some terminals.
  crawl::ProgressPrinter printer(console.err, console.terminal,
                                 console.columns > 1 ? console.columns - 1 : 1);
  crawl::CrawlJob job{.start = start.Text(),
                      .scope = &scope,
                      .robots = options.ignore_robots ? nullptr : &robots,
                      .loaders = views->loaders(),
                      .settings = SettingsOf(options, settings),
                      .stop = &signals.signalled(),
                      .observer = &printer};
  report = crawl::RunCrawl(job);
  printer.Close();
  // The views end here, and with them their writes into the cache.
  views.reset();
  if (report.refusal == crawl::StartRefusal::kNone) PrintSummary(console, report, cache_folder);
  return std::nullopt;
}

// The status of a capture that ran after a crawl cut short by the first signal.
HarvestStatus AfterFirstSignal(HarvestStatus status, const crawl::CrawlReport& report, int signal,
                               const std::string& out) {
  if (status.exit_code != 128 + signal) return status;
  if (report.stopped) {
    status.message = std::string("stopped by ") + SignalName(signal) +
                     ": the crawl ended early after " + std::to_string(report.pages()) +
                     (report.pages() == 1 ? " page" : " pages") + ", so " + out +
                     "/WWW holds a partial copy";
  } else {
    status.message = std::string(SignalName(signal)) +
                     " came after the crawl had ended; the capture finished, " + out +
                     "/WWW holds the whole copy";
  }
  return status;
}

}  // namespace

HarvestStatus CheckCrawlAddress(const CrawlOptions& options) {
  if (crawl::ParseAddress(options.capture.address)) return {};
  return Fail("the address " + options.capture.address +
              " is no http or https address the crawl can open");
}

HarvestStatus RunCrawlFront(const CrawlOptions& options, const StopSignals& signals,
                            const LoaderOpener& open_loaders, const CrawlConsole& console,
                            const crawl::CrawlSettings& settings) {
  const HarvestStatus address_checked = CheckCrawlAddress(options);
  if (address_checked.exit_code != 0) return address_checked;
  const std::optional<crawl::AddressParts> start = crawl::ParseAddress(options.capture.address);
  // The capture takes the site's host from the address as the crawl normalised it.
  HarvestOptions capture = options.capture;
  capture.address = start->Text();
  CrawlCache cache;
  std::string error;
  if (!cache.Make(options.keep_cache, error)) {
    cache.Remove();
    return Fail(error);
  }
  capture.cache = cache.folder();
  HarvestFolders folders;
  const HarvestStatus checked = CheckHarvestInput(capture, folders);
  if (checked.exit_code != 0) {
    cache.Remove();
    return checked;
  }
  crawl::CrawlReport report;
  if (std::optional<HarvestStatus> failed =
          CrawlSite(options, *start, cache.folder(), folders.out, signals, open_loaders, console,
                    settings, report)) {
    cache.Remove();
    return *failed;
  }
  const int signal = signals.signal_number();
  if (signals.stop_requested()) {
    cache.Remove();
    return StatusOfRunEnd({.stopped = true,
                           .signal_number = signal,
                           .listing_failed = false,
                           .capture_folder_refused = false,
                           .unwritten_files = 0},
                          folders.out);
  }
  if (report.pages() == 0) {
    cache.Remove();
    if (signal != 0) {
      return {128 + signal, std::string("stopped by ") + SignalName(signal) +
                                " before a page was loaded; " + AsItWas(folders.out)};
    }
    return Fail(NothingCrawled(report, *start, folders.out));
  }
  HarvestStatus status = Harvest(capture, signals);
  if (signals.stop_requested()) {
    cache.Remove();
    return status;
  }
  if (cache.kept()) {
    Print(console, "the browser cache is kept in " + cache.folder() + "; lanzhou-harvest --cache " +
                       cache.folder() + " redoes the capture\n");
  }
  return signal != 0 ? AfterFirstSignal(status, report, signal, folders.out) : status;
}

}  // namespace lanzhou
