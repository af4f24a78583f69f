// The check of a finished copy in a browser engine: a private preview server serves WWW on
// 127.0.0.1 (a port the system picks), each HTML page the static check read is opened there by
// a PageOpener (crawl/page_opener.h), and every request the page made is judged: one to the server
// that failed (4xx, 5xx, a network failure) names a path of the copy that is missing, one to any
// other host still points at the live web. This catches what scripts ask for, which no static
// reading can. What the engine finds is merged into the static check's result, once each.
#ifndef REPORT_ENGINE_CHECK_H_
#define REPORT_ENGINE_CHECK_H_

#include <atomic>
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/copy_check.h"
#include "report/engine_opener.h"
#include "report/served_copy.h"

namespace lanzhou::report {

// Where a finding of the engine was found.
inline constexpr char kScriptRequest[] = "script request";

struct EngineLimits {
  int max_pages = 2000;  // pages beyond these are counted as not checked
  std::chrono::milliseconds page_time_limit{30000};  // each page's, as the crawl's
};

// Adds what the engine saw to a check's result: what the static check found already (the same
// page and path, or the same page and address) is not added again, nor what a style sheet of
// the copy explains (its missing paths and live addresses are known for every page).
class EngineFindings {
 public:
  // `origin`: the private server's "http://127.0.0.1:PORT".
  EngineFindings(CheckResult& result, ServedCopy& copy, std::string origin);

  // The requests made by `page` (relative to WWW).
  void Add(const std::string& page, const std::vector<RequestSeen>& requests);

 private:
  void AddMissing(const std::string& page, const std::string& request);
  void AddLive(const std::string& page, const std::string& address);

  CheckResult& result_;
  ServedCopy& copy_;
  std::string origin_;
  std::unordered_set<std::string> missing_known_;  // page + "\n" + path, or "\n" + path
  std::unordered_set<std::string> live_known_;     // page + "\n" + address, or "\n" + address
  std::unordered_set<std::string> recapture_known_;
};

// Serves the copy in the native folder `www` privately and opens result.pages (up to the cap),
// each on the first of `openers` free (one thread per opener); merges the findings in page order
// and fills result's engine fields. Stops soon after `stop`, counting the pages left as not
// checked. False, with nothing changed, when the server could not start.
bool CheckInEngine(const std::string& www, const std::vector<PageOpener*>& openers,
                   CheckResult& result, const EngineLimits& limits, const std::atomic<bool>& stop);

}  // namespace lanzhou::report

#endif  // REPORT_ENGINE_CHECK_H_
