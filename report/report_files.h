// The report of a check, in the two files written beside WWW (never inside it, since the copy
// is served): WWW-report.html for people, WWW-report.json for programs.
#ifndef REPORT_REPORT_FILES_H_
#define REPORT_REPORT_FILES_H_

#include <string>

#include "report/copy_check.h"

namespace lanzhou::report {

inline constexpr char kReportHtmlName[] = "WWW-report.html";
inline constexpr char kReportJsonName[] = "WWW-report.json";

// {"pages_checked": N, "missing": [...], "live": [...], "recapture": [...]}; each entry of
// missing and live has page, reference, path (missing only), address and found_in, and status
// when the cache knew the address at capture. UTF-8, ends with "\n".
std::string ReportJson(const CheckResult& result);

// A page for any browser, UTF-8, self-contained: the summary first, then per page (or style
// sheet) its missing and live references with where they were found, what they stand for and
// the status seen at capture.
std::string ReportHtml(const CheckResult& result);

// Writes both files into the native folder `folder`, each replaced whole (written under a
// temporary name, then renamed over the old one, so a link at the name is replaced, never
// followed). False when either could not be written.
bool WriteReport(const std::string& folder, const CheckResult& result);

}  // namespace lanzhou::report

#endif  // REPORT_REPORT_FILES_H_
