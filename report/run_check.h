// The check that ends a capture run: the copy the run left in run directory\WWW is checked
// (copy_check.h), the report is written beside it (report_files.h), and the log gains one
// line after the run's last lines. Front ends call it once CaptureRun has returned, on the
// thread that ran it; their exit statuses do not depend on it.
#ifndef REPORT_RUN_CHECK_H_
#define REPORT_RUN_CHECK_H_

#include <atomic>
#include <cstddef>
#include <string>

#include "capture/capture_context.h"
#include "report/copy_check.h"
#include "runtime/text.h"

namespace lanzhou::report {

// "检查结果: 缺失 N 个资源，M 个仍指向网上，详见 WWW-report.html", or "检查结果: 网站完整" when
// both are zero; GBK, ended by CR LF.
Text CheckLogLine(std::size_t missing, std::size_t live);

// Whether the run left a new copy: it was neither stopped nor ended without changing the site
// folder.
bool RunLeftCopy(const CaptureContext& context);

// The views the engine's part of the check opens pages in, side by side: as many as the crawl
// opens by default on a two-core machine, so the check keeps about the crawl's rate.
inline constexpr int kEngineCheckViews = 4;

// Checks the copy of a run that left one, writes the report beside WWW and appends the log
// line through context.controls; does nothing for any other run. Either way it returns once
// the previous copy, deleted in the background, is gone. Gives what the check found.
// When a front end installed a page opener (engine_opener.h), the pages are opened in the engine
// too (engine_check.h), and what it finds is in the report and the log line; the engine's part
// ends soon after context.stop_requested is set.
CheckResult CheckCopyAfterRun(CaptureContext& context);

// The engine's part alone, on a result of CheckCopy: does nothing without an installed opener
// or pages; sets result.engine_error when no opener could be made or the server not started.
void CheckInstalledEngine(const std::string& www, CheckResult& result,
                          const std::atomic<bool>& stop);

}  // namespace lanzhou::report

#endif  // REPORT_RUN_CHECK_H_
