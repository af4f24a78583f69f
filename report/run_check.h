// The check that ends a capture run: the copy the run left in run directory\WWW is checked
// (copy_check.h), the report is written beside it (report_files.h), and the log gains one
// line after the run's last lines. Front ends call it once CaptureRun has returned, on the
// thread that ran it; their exit statuses do not depend on it.
#ifndef REPORT_RUN_CHECK_H_
#define REPORT_RUN_CHECK_H_

#include <cstddef>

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

// Checks the copy of a run that left one, writes the report beside WWW and appends the log
// line through context.controls; does nothing for any other run. Gives what the check found.
CheckResult CheckCopyAfterRun(CaptureContext& context);

}  // namespace lanzhou::report

#endif  // REPORT_RUN_CHECK_H_
