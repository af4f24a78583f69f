#include "report/run_check.h"

#include <string>

#include "report/cached_status.h"
#include "report/report_files.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"
#include "runtime/text.h"

namespace lanzhou::report {
namespace {

// The check's own log texts, in UTF-8; converted to GBK at use like the log's other texts.
constexpr char kCheckPrefix[] = "检查结果: ";
constexpr char kComplete[] = "网站完整";
constexpr char kMissingBefore[] = "缺失 ";
constexpr char kMissingAfter[] = " 个资源，";
constexpr char kLiveAfter[] = " 个仍指向网上，详见 WWW-report.html";

}  // namespace

Text CheckLogLine(std::size_t missing, std::size_t live) {
  std::string line = kCheckPrefix;
  if (missing == 0 && live == 0) {
    line += kComplete;
  } else {
    line += kMissingBefore + std::to_string(missing) + kMissingAfter + std::to_string(live) +
            kLiveAfter;
  }
  return ConcatText({GbkFromUtf8(line), texts::kLineEnd});
}

bool RunLeftCopy(const CaptureContext& context) {
  return !context.run_directory.empty() && !context.run_directory_unusable &&
         !context.host_unusable && !context.listing_failed && !context.capture_folder_refused &&
         !context.stopped;
}

CheckResult CheckCopyAfterRun(CaptureContext& context) {
  if (!RunLeftCopy(context)) return {};
  const std::string folder = NativePath(context.run_directory);
  CheckResult result = CheckCopy(folder + "/WWW", CachedStatusLookup(context.cached_status));
  WriteReport(folder, result);
  context.controls.AppendLog(CheckLogLine(result.missing.size(), result.live.size()));
  return result;
}

}  // namespace lanzhou::report
