// The end of a crawl of a report's addresses (--seeds-from): what they gave is captured apart,
// in a folder of its own in the temporary folder, then added to the copy in OUT/WWW (see
// crawl_merge.h), which is then checked as a whole, its report written beside it.
#ifndef FRAME_CRAWL_COPY_UPDATE_H_
#define FRAME_CRAWL_COPY_UPDATE_H_

#include <atomic>
#include <string>

#include "frame/crawl_run.h"
#include "frame/harvest.h"
#include "frame/harvest_options.h"
#include "frame/stop_signals.h"

namespace lanzhou {

// Captures the cache `capture.cache` and adds it to `out`/WWW. Exit code 0 when the copy
// was updated (128 + the first signal's number when one had cut the crawl short), 128 + the
// signal when the second stopped it, 1 when the capture or the merge failed; in both last
// cases WWW is as it was.
HarvestStatus AddCaptureToCopy(const HarvestOptions& capture, const std::string& out,
                               const StopSignals& signals, const CrawlConsole& console);

// Checks the copy in `out`/WWW (in the browser engine too when the front end installed one;
// that part ends soon after `stop` is set), writes its report beside it and prints the
// check's log line on standard output, as the capture prints its log. Gives what it found.
report::CheckResult CheckCopyInFolder(const std::string& out, const std::atomic<bool>& stop);

}  // namespace lanzhou

#endif  // FRAME_CRAWL_COPY_UPDATE_H_
