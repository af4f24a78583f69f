// The report of a check, in the two files written beside WWW (never inside it, since the copy
// is served): WWW-report.html for people, WWW-report.json for programs.
#ifndef REPORT_REPORT_FILES_H_
#define REPORT_REPORT_FILES_H_

#include <cstddef>
#include <string>

#include "report/copy_check.h"

namespace lanzhou::report {

inline constexpr char kReportHtmlName[] = "WWW-report.html";
inline constexpr char kReportJsonName[] = "WWW-report.json";

// {"pages_checked": N, "missing": [...], "live": [...], "recapture": [...]}; each entry of
// missing and live (one per finding) has page (where first found), reference, path (missing
// only), address, found_in, status when the cache knew the address at capture, and
// references and pages (how many references name it, in how many pages and style sheets).
// UTF-8, ends with "\n".
std::string ReportJson(const CheckResult& result);

// The HTML page shows at most this many findings and as many addresses to capture again: a
// page that a browser can still open and a person can still read. The JSON lists them all.
inline constexpr std::size_t kHtmlRowLimit = 10000;

// A page for any browser, UTF-8, self-contained: the summary first, then per page (or style
// sheet) the missing and live findings first found there, with where they were found, what
// they stand for, the status seen at capture and how many references name them. Beyond
// `row_limit` findings (and addresses to capture again) it says how many more the JSON holds.
std::string ReportHtml(const CheckResult& result, std::size_t row_limit = kHtmlRowLimit);

// Writes both files into the native folder `folder`, each streamed to its file a few hundred
// kilobytes at a time and replaced whole (written under a temporary name, then renamed over
// the old one, so a link at the name is replaced, never followed). False when either could
// not be written.
bool WriteReport(const std::string& folder, const CheckResult& result);

}  // namespace lanzhou::report

#endif  // REPORT_REPORT_FILES_H_
