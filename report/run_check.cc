#include "report/run_check.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "report/cached_status.h"
#include "report/engine_check.h"
#include "report/engine_opener.h"
#include "report/report_files.h"
#include "runtime/background_deletion.h"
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

// For example missing 2 and live 0 gives "检查结果: 缺失 2 个资源，0 个仍指向网上，详见 WWW-report.html"; only 0 and
// 0 gives the complete text.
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
  // A missing run directory, any unusable or failed step, or a stop means there is no new copy to
  // check.
  return !context.run_directory.empty() && !context.run_directory_unusable &&
         !context.host_unusable && !context.listing_failed && !context.capture_folder_refused &&
         !context.stopped;
}

void CheckInstalledEngine(const std::string& www, CheckResult& result,
                          const std::atomic<bool>& stop) {
  const PageOpenerFactory& factory = EngineCheckOpener();
  // Leaves engine_error and engine_checked as they were when it returns early.
  if (!factory || result.pages.empty() || stop) return;
  std::vector<std::unique_ptr<PageOpener>> owned;
  std::string reason;
  // Makes up to kEngineCheckViews openers and stops at the first null one, keeping those already
  // made; `reason` is reported only when none was made.
  for (int i = 0; i < kEngineCheckViews; ++i) {
    owned.push_back(factory(&reason));
    if (owned.back() == nullptr) {
      owned.pop_back();
      break;
    }
  }
  // CheckInEngine gets plain pointers while `owned` keeps the openers alive until this function
  // returns.
  std::vector<PageOpener*> openers(owned.size());
  std::transform(owned.begin(), owned.end(), openers.begin(),
                 [](const std::unique_ptr<PageOpener>& opener) { return opener.get(); });
  if (openers.empty()) {
    result.engine_error = "the browser engine could not open a view (" + reason + ")";
  } else if (!CheckInEngine(www, openers, result, EngineLimits{}, stop)) {
    result.engine_error = "the private preview server could not start";
  }
}

CheckResult CheckCopyAfterRun(CaptureContext& context) {
  if (!RunLeftCopy(context)) {
    WaitForBackgroundDeletions();
    return {};
  }
  const std::string folder = NativePath(context.run_directory);
  const StatusLookup status_at_capture = CachedStatusLookup(context.cached_status);
  CheckResult result = CheckCopy(folder + "/WWW", status_at_capture);
  // Stands in as a stop flag that stays false when the context has no stop_requested.
  const std::atomic<bool> never{false};
  // Counts taken before the engine check, so indices from here on are the engine's own findings.
  const size_t static_missing = result.missing.size();
  const size_t static_live = result.live.size();
  CheckInstalledEngine(folder + "/WWW", result,
                       context.stop_requested ? *context.stop_requested : never);
  // The engine's findings come after the static ones and have no status yet.
  if (status_at_capture) {
    for (size_t i = static_missing; i < result.missing.size(); ++i) {
      result.missing[i].status = status_at_capture(result.missing[i].address);
    }
    for (size_t i = static_live; i < result.live.size(); ++i) {
      result.live[i].status = status_at_capture(result.live[i].address);
    }
  }
  // The log line is appended whether or not the report files could be written.
  WriteReport(folder, result);
  // The previous copy was being deleted while the new one was checked; the run ends with it.
  WaitForBackgroundDeletions();
  context.controls.AppendLog(CheckLogLine(result.missing.size(), result.live.size()));
  return result;
}

}  // namespace lanzhou::report
