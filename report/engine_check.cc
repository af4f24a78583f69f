/*
 * Runs the engine check and merges what it saw into the static check's result. CheckInEngine
 * serves the copy on a private port, and OpenPages spreads the pages over the openers. After the
 * server stops, EngineFindings receives each opened page's requests in page order. Add sorts each
 * request into a failed one to the copy (AddMissing) or one to another server (AddLive), and
 * Tally::Note keeps one finding per key, skipping keys the static check already listed.
 */
#include "report/engine_check.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/webserver/preview_server.h"

namespace lanzhou::report {
namespace {

using Clock = std::chrono::steady_clock;

// Without a '#', find gives npos and the whole address is kept.
std::string WithoutFragment(const std::string& address) {
  return address.substr(0, address.find('#'));
}

// Schemes of requests that reach a server (the engine gives them in lower case); data:, blob:,
// about: and the like reach none.
bool ReachesAServer(const std::string& address) {
  // The length test leaves out an address that is the scheme alone.
  for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"}) {
    if (address.size() > scheme.size() && address.starts_with(scheme)) return true;
  }
  return false;
}

}  // namespace

// The tallies write into result's own lists; the keys and recapture addresses already there are
// seeded, so the engine neither repeats nor recounts them.
EngineFindings::EngineFindings(CheckResult& result, ServedCopy& copy, std::string origin)
    : copy_(copy),
      origin_(std::move(origin)),
      missing_{result.missing},
      live_{result.live},
      recapture_(result.recapture),
      recapture_known_(result.recapture.begin(), result.recapture.end()) {
  for (const Finding& f : result.missing) missing_.known.insert(f.path);
  for (const Finding& f : result.live) live_.known.insert(f.address);
}

void EngineFindings::Add(const std::string& page, const std::vector<RequestSeen>& requests) {
  // Cleared on each call, so that a key is counted at most once for each page.
  missing_.this_page.clear();
  live_.this_page.clear();
  // The trailing '/' keeps a port that only starts with this one from matching; what follows
  // origin_ is a request that begins with '/'.
  const std::string own = origin_ + "/";
  for (const RequestSeen& seen : requests) {
    const std::string address = WithoutFragment(seen.address);
    if (address.starts_with(own)) {
      // Requests to the copy that succeeded are not findings.
      if (seen.failed) AddMissing(page, address.substr(origin_.size()));
    } else if (ReachesAServer(address)) {
      AddLive(page, address);
    }
  }
}

bool EngineFindings::Tally::Note(const std::string& key, Finding finding) {
  // A key the static check found, or one already counted for this page, changes nothing.
  if (known.count(key) != 0 || !this_page.insert(key).second) return false;
  // Example: a failed /x.js on a.html and again on b.html gives one finding, then references 2,
  // pages 2 and loaded_later set, because every engine request is one a page loads.
  auto [it, is_new] = added.try_emplace(key, findings.size());
  if (is_new) {
    findings.push_back(std::move(finding));
    return true;
  }
  Finding& counted = findings[it->second];
  ++counted.references;
  ++counted.pages;
  counted.loaded_later = true;
  return false;
}

void EngineFindings::AddMissing(const std::string& page, const std::string& request) {
  ServedCopy::Answer answer = copy_.Serve(request);
  // The server's answer rules: a path the copy holds that could not be served is missing too.
  std::string path = answer.path.empty() ? request.substr(1, request.find('?') - 1) : answer.path;
  const std::string address = copy_.OriginalAddress(request);
  // An address goes to recapture only when its finding is new and the address is not listed yet,
  // so two paths with one address give one entry.
  if (missing_.Note(path, {page, request, path, address, kScriptRequest}) &&
      recapture_known_.insert(address).second) {
    recapture_.push_back(address);
  }
}

void EngineFindings::AddLive(const std::string& page, const std::string& address) {
  live_.Note(address, {page, address, "", address, kScriptRequest});
}

namespace {

// The pages' openings, each taken by the first opener free; empty where a page was not opened.
std::vector<std::optional<PageOpening>> OpenPages(const std::vector<std::string>& pages,
                                                  const std::string& origin,
                                                  const std::vector<PageOpener*>& openers,
                                                  const EngineLimits& limits,
                                                  const std::atomic<bool>& stop) {
  std::vector<std::optional<PageOpening>> openings(pages.size());
  std::atomic<size_t> next{0};
  auto work = [&](PageOpener* opener) {
    // Pages are handed out by a shared counter, each index to one thread, so each slot of openings
    // is written by one thread only and needs no lock.
    for (size_t i = next++; i < pages.size() && !stop; i = next++) {
      PageOpening opening =
          opener->Open(origin + PageRequest(pages[i]), limits.page_time_limit, stop);
      // A page cut short by the stop is not counted as checked.
      if (!stop) openings[i] = std::move(opening);
    }
  };
  std::vector<std::jthread> threads;
  // The caller's thread works too, with the first opener; with no openers every opening stays
  // empty.
  for (size_t i = 1; i < openers.size(); ++i) threads.emplace_back(work, openers[i]);
  if (!openers.empty()) work(openers[0]);
  // Joins the other threads before openings, which they write through the lambda's references, is
  // returned.
  threads.clear();
  return openings;
}

}  // namespace

bool CheckInEngine(const std::string& www, const std::vector<PageOpener*>& openers,
                   CheckResult& result, const EngineLimits& limits, const std::atomic<bool>& stop) {
  webserver::PreviewServer server(www);
  if (!server.StartOnEphemeralPort()) return false;
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  const auto start = Clock::now();
  // A negative cap counts as 0, so no page is opened and all count as not checked.
  const size_t cap = static_cast<size_t>(std::max(0, limits.max_pages));
  const std::vector<std::string> pages(result.pages.begin(),
                                       result.pages.begin() + std::min(cap, result.pages.size()));
  const std::vector<std::optional<PageOpening>> openings =
      OpenPages(pages, origin, openers, limits, stop);
  server.Stop();

  ServedCopy copy(www);
  EngineFindings findings(result, copy, origin);
  int opened = 0;
  // Merged in page order on this thread, so the result does not depend on which opener took which
  // page.
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!openings[i] || !openings[i]->opened) continue;
    ++opened;
    findings.Add(pages[i], openings[i]->requests);
  }
  result.engine_checked = true;
  result.engine_pages = opened;
  // Counts every page not opened, those beyond the cap included: 2500 pages with a cap of 2000 and
  // 1990 opened gives 510.
  result.engine_pages_not_checked = static_cast<int>(result.pages.size()) - opened;
  // The time covers serving, opening and merging.
  result.engine_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return true;
}

}  // namespace lanzhou::report
