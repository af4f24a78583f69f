#include "frame/crawl_run.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>

#include "crawl/address.h"
#include "crawl/progress_printer.h"
#include "crawl/robots_cache.h"
#include "crawl/scope.h"
#include "frame/crawl_cache.h"
#include "frame/crawl_copy_update.h"
#include "frame/crawl_seeds.h"
#include "frame/harvest_archive.h"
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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One line of the run's phase times, so that a slow run shows where its time went.
void PrintPhase(const CrawlConsole& console, const std::string& phase, double seconds) {
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.2f", seconds);
  Print(console, phase + " in " + figure + " s\n");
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

// What one crawl into the cache opens: from the start address, or the seeds alone.
struct CrawlPass {
  const crawl::Scope* scope = nullptr;
  crawl::RobotsCache* robots = nullptr;  // null: robots.txt is not read
  std::vector<std::string> seeds;        // not empty: these, without following their links
};

// The crawl into the cache, with the output folder locked; nothing when it ran.
std::optional<HarvestStatus> CrawlSite(const CrawlOptions& options,
                                       const crawl::AddressParts& start, const CrawlPass& pass,
                                       const std::string& cache_folder, const std::string& out,
                                       const StopSignals& signals, const LoaderOpener& open_loaders,
                                       const CrawlConsole& console,
                                       const crawl::CrawlSettings& settings,
                                       crawl::CrawlReport& report) {
  OutputFolderLock lock(out);
  if (!lock.held()) {
    return Fail("another run is working in the output folder " + out +
                " (or its lock file cannot be made); try again when it has ended");
  }
  std::string reason;
  const Clock::time_point opening = Clock::now();
  std::unique_ptr<LoaderSet> views = open_loaders(options.views, cache_folder, &reason);
  if (views == nullptr || views->loaders().empty()) {
    return Fail("the browser engine could not open its views (" + reason + "); " + AsItWas(out));
  }
  const double opened_in = SecondsSince(opening);
  // One column short of the width: a line that fills the last column wraps on some terminals.
  crawl::ProgressPrinter printer(console.err, console.terminal,
                                 console.columns > 1 ? console.columns - 1 : 1);
  crawl::CrawlJob job{.start = start.Text(),
                      .seeds = {},
                      .scope = pass.scope,
                      .robots = pass.robots,
                      .loaders = views->loaders(),
                      .settings = SettingsOf(options, settings),
                      .stop = &signals.signalled(),
                      .observer = &printer};
  if (!pass.seeds.empty()) {
    job.start = pass.seeds.front();
    job.seeds.assign(pass.seeds.begin() + 1, pass.seeds.end());
    job.settings.limits.max_depth = 0;
  }
  report = crawl::RunCrawl(job);
  printer.Close();
  // The views end here, and with them their writes into the cache.
  const Clock::time_point closing = Clock::now();
  views.reset();
  // A refused start says why and nothing else.
  if (report.refusal != crawl::StartRefusal::kNone) return std::nullopt;
  PrintPhase(console, "views opened", opened_in);
  PrintPhase(console, "views closed, their stores written,", SecondsSince(closing));
  PrintSummary(console, report, cache_folder);
  return std::nullopt;
}

// At most this many skipped seeds are named one by one.
constexpr std::size_t kSkippedShown = 20;

void PrintSkipped(const CrawlConsole& console, const std::vector<std::string>& skipped) {
  for (std::size_t i = 0; i < skipped.size() && i < kSkippedShown; ++i) {
    Print(console, "skipped " + skipped[i] + "\n");
  }
  if (skipped.size() > kSkippedShown) {
    Print(console, "skipped " + std::to_string(skipped.size() - kSkippedShown) + " more\n");
  }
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

namespace {

// What a run shares between its steps.
struct CrawlRunState {
  const CrawlOptions& options;
  const crawl::AddressParts& start;
  const StopSignals& signals;
  const LoaderOpener& open_loaders;
  const CrawlConsole& console;
  const crawl::CrawlSettings& settings;
  CrawlCache& cache;
  HarvestOptions capture;  // on the crawl's cache, without the archives
  HarvestFolders folders;
  crawl::Scope scope;
  crawl::RobotsCache robots;
  bool captured = false;  // a capture ran on the cache

  crawl::RobotsCache* robots_or_null() { return options.ignore_robots ? nullptr : &robots; }
  SeedRules Rules(std::vector<std::string> not_again) {
    SeedRules rules{.scope = &scope,
                    .robots_allow = {},
                    .not_again = std::move(not_again),
                    .limit = options.max_pages};
    if (!options.ignore_robots) {
      rules.robots_allow = [this](const crawl::AddressParts& a) { return robots.Allows(a); };
    }
    return rules;
  }
  // A crawl pass; its status when the run ends there.
  std::optional<HarvestStatus> Crawl(std::vector<std::string> seeds, crawl::CrawlReport& report) {
    const CrawlPass pass{&scope, robots_or_null(), std::move(seeds)};
    return CrawlSite(options, start, pass, cache.folder(), folders.out, signals, open_loaders,
                     console, settings, report);
  }
};

// The status of a crawl pass that loaded nothing or was stopped; nothing when the capture
// is to follow.
std::optional<HarvestStatus> EndAfterCrawl(CrawlRunState& run, const crawl::CrawlReport& report,
                                           const crawl::AddressParts& first) {
  const int signal = run.signals.signal_number();
  if (run.signals.stop_requested()) {
    return StatusOfRunEnd({.stopped = true,
                           .signal_number = signal,
                           .listing_failed = false,
                           .capture_folder_refused = false,
                           .unwritten_files = 0},
                          run.folders.out);
  }
  if (report.pages() > 0) return std::nullopt;
  if (signal != 0) {
    return HarvestStatus{128 + signal, std::string("stopped by ") + SignalName(signal) +
                                           " before a page was loaded; " +
                                           AsItWas(run.folders.out)};
  }
  return Fail(NothingCrawled(report, first, run.folders.out));
}

// The report's addresses, crawled alone and added to the copy.
HarvestStatus CrawlSeedsIntoCopy(CrawlRunState& run) {
  std::vector<std::string> addresses;
  std::string error;
  if (!ReadRecaptureAddresses(run.options.seeds_from, addresses, error)) {
    return Fail(error + "; " + AsItWas(run.folders.out));
  }
  const SeedChoice choice = ChooseSeeds(addresses, run.Rules({}));
  PrintSkipped(run.console, choice.skipped);
  if (choice.seeds.empty()) {
    return Fail("the report " + run.options.seeds_from + " names no address the crawl may open (" +
                std::to_string(addresses.size()) + " named); " + AsItWas(run.folders.out));
  }
  Print(run.console, "capturing again " + std::to_string(choice.seeds.size()) + " of the " +
                         std::to_string(addresses.size()) + " addresses the report names\n");
  crawl::CrawlReport report;
  if (std::optional<HarvestStatus> failed = run.Crawl(choice.seeds, report)) return *failed;
  if (std::optional<HarvestStatus> ended =
          EndAfterCrawl(run, report, *crawl::ParseAddress(choice.seeds.front()))) {
    return *ended;
  }
  run.captured = true;
  return AddCaptureToCopy(run.capture, run.folders.out, run.signals, run.console);
}

// The second pass over what the check of the first capture found missing: the addresses the
// crawl may open and did not open or leave by its own rules are loaded into the same cache,
// which is captured again whole. Nothing when there is nothing to load.
std::optional<HarvestStatus> SecondPass(CrawlRunState& run, const crawl::CrawlReport& first,
                                        report::CheckResult& check) {
  std::vector<std::string> not_again = AddressesOnlyLinked(check);
  not_again.insert(not_again.end(), first.opened.begin(), first.opened.end());
  const SeedChoice choice = ChooseSeeds(check.recapture, run.Rules(std::move(not_again)));
  if (choice.seeds.empty()) return std::nullopt;
  Print(run.console, "second pass: " + std::to_string(choice.seeds.size()) + " of the " +
                         std::to_string(check.recapture.size()) +
                         " addresses the check found missing\n");
  PrintSkipped(run.console, choice.skipped);
  crawl::CrawlReport report;
  if (std::optional<HarvestStatus> failed = run.Crawl(choice.seeds, report)) return *failed;
  if (run.signals.stop_requested()) {
    const int signal = run.signals.signal_number();
    return HarvestStatus{128 + signal, std::string("stopped by ") + SignalName(signal) +
                                           " in the second pass; " + run.folders.out +
                                           "/WWW holds the first pass's copy"};
  }
  if (report.pages() == 0) return std::nullopt;  // the first capture stands
  check = {};
  return Harvest(run.capture, run.signals, &check);
}

// The site crawled from its address, captured, checked, and crawled a second time for what
// the check found missing.
HarvestStatus CrawlSiteIntoCopy(CrawlRunState& run) {
  crawl::CrawlReport report;
  if (std::optional<HarvestStatus> failed = run.Crawl({}, report)) return *failed;
  if (std::optional<HarvestStatus> ended = EndAfterCrawl(run, report, run.start)) return *ended;
  report::CheckResult check;
  run.captured = true;
  const Clock::time_point capturing = Clock::now();
  HarvestStatus status = Harvest(run.capture, run.signals, &check);
  PrintPhase(run.console, "capture and check", SecondsSince(capturing));
  if (run.signals.stop_requested()) return status;
  const int signal = run.signals.signal_number();
  if (status.exit_code == 0 && signal == 0 && check.checked) {
    if (std::optional<HarvestStatus> second = SecondPass(run, report, check)) status = *second;
    if (run.signals.stop_requested()) return status;
  }
  const int late = run.signals.signal_number();
  return late != 0 ? AfterFirstSignal(status, report, late, run.folders.out) : status;
}

}  // namespace

HarvestStatus RunCrawlFront(const CrawlOptions& options, const StopSignals& signals,
                            const LoaderOpener& open_loaders, const CrawlConsole& console,
                            const crawl::CrawlSettings& settings) {
  const HarvestStatus address_checked = CheckCrawlAddress(options);
  if (address_checked.exit_code != 0) return address_checked;
  const std::optional<crawl::AddressParts> start = crawl::ParseAddress(options.capture.address);
  CrawlCache cache;
  std::string error;
  if (!cache.Make(options.keep_cache, error)) {
    cache.Remove();
    return Fail(error);
  }
  CrawlRunState run{.options = options,
                    .start = *start,
                    .signals = signals,
                    .open_loaders = open_loaders,
                    .console = console,
                    .settings = settings,
                    .cache = cache,
                    .capture = options.capture,
                    .folders = {},
                    .scope = MakeScope(options, *start),
                    .robots = crawl::RobotsCache(
                        [&signals](const std::string& address) {
                          return crawl::FetchRobotsOverHttp(address, &signals.signalled());
                        },
                        kCrawlerToken)};
  // The capture takes the site's host from the address as the crawl normalised it; the
  // archives are written once, of the whole cache, at the end.
  run.capture.address = start->Text();
  run.capture.cache = cache.folder();
  run.capture.warc.clear();
  run.capture.wacz.clear();
  const HarvestStatus checked = CheckHarvestInput(run.capture, run.folders);
  if (checked.exit_code != 0) {
    cache.Remove();
    return checked;
  }
  HarvestStatus status =
      options.seeds_from.empty() ? CrawlSiteIntoCopy(run) : CrawlSeedsIntoCopy(run);
  if (signals.stop_requested() || !run.captured) {
    cache.Remove();
    return status;
  }
  // The archives of a run that left a copy: of all the crawl loaded.
  if (status.exit_code == 0 || status.exit_code == 128 + signals.signal_number()) {
    HarvestOptions archives = options.capture;
    archives.address = start->Text();
    const HarvestStatus archived = WriteRequestedArchives(archives, run.folders, "lanzhou-crawl");
    if (archived.exit_code != 0 && status.exit_code == 0) status = archived;
  }
  if (cache.kept()) {
    Print(console, "the browser cache is kept in " + cache.folder() + "; lanzhou-harvest --cache " +
                       cache.folder() + " redoes the capture\n");
  } else {
    cache.Remove();
  }
  return status;
}

}  // namespace lanzhou
