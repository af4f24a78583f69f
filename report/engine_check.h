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
#include <unordered_map>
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

// Adds what the engine saw to a check's result, one finding per distinct path of the copy or
// address: what the static check found already is not added nor counted again (the engine
// loads what the pages name, which the static check counted), and what it alone finds is
// described by the first page that asked for it and counted once per page asking.
class EngineFindings {
 public:
  // `origin`: the private server's "http://127.0.0.1:PORT".
  EngineFindings(CheckResult& result, ServedCopy& copy, std::string origin);

  // The requests made by `page` (relative to WWW); each page is added once.
  void Add(const std::string& page, const std::vector<RequestSeen>& requests);

 private:
  void AddMissing(const std::string& page, const std::string& request);
  void AddLive(const std::string& page, const std::string& address);
  // One list of the result (missing, keyed by path; live, keyed by address) as the engine
  // adds to it.
  struct Tally {
    std::vector<Finding>& findings;
    std::unordered_set<std::string> known = {};          // the keys the static check found
    std::unordered_map<std::string, size_t> added = {};  // the engine's keys, to their findings
    std::unordered_set<std::string> this_page = {};      // the keys counted for the page added
    // Adds `finding` for `key`, or counts the page for the one the engine added before;
    // true when `finding` was added.
    bool Note(const std::string& key, Finding finding);
  };

  ServedCopy& copy_;
  std::string origin_;
  Tally missing_;
  Tally live_;
  std::vector<std::string>& recapture_;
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
