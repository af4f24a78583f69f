/*
 * Adds a fresh capture of a few addresses to an existing copy. The capture is harvested into a
 * scratch folder in the temporary folder, merged into OUT/WWW while the output folder's lock is
 * held, and then the whole copy is checked and its report written. ScratchFolder owns the scratch
 * path for the whole of AddCaptureToCopy, so the capture is removed on every return, early or
 * late. The signal number read before harvesting separates a crawl cut short by a first signal
 * from a run stopped by a later one.
 */
#include "frame/crawl_copy_update.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "frame/crawl_merge.h"
#include "frame/output_folder_lock.h"
#include "report/report_files.h"
#include "report/run_check.h"
#include "runtime/gbk.h"
#include "runtime/text.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;

// A folder of the run's own in the temporary folder, removed with what it holds.
struct ScratchFolder {
  std::string path;
  ~ScratchFolder() {
    std::error_code ec;
    // An empty path means Make failed or never ran, so there is nothing to remove; errors are
    // swallowed because a destructor cannot report them.
    if (!path.empty()) fs::remove_all(path, ec);
  }
  bool Make() {
    std::error_code ec;
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the template must end in those
    // six letters and name.data() is passed.
    std::string name = (fs::temp_directory_path(ec) / "lanzhou-seeds-XXXXXX").string();
    if (ec || mkdtemp(name.data()) == nullptr) return false;
    path = name;
    return true;
  }
};

void Print(const CrawlConsole& console, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), console.err);
  std::fflush(console.err);
}

// Tail of every failure message: each failing return leaves WWW untouched.
std::string AsItWas(const std::string& out) { return out + "/WWW is as it was"; }

// Files(1) gives "1 file"; Files(0) and Files(3) give "0 files" and "3 files".
std::string Files(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

report::CheckResult CheckCopyInFolder(const std::string& out, const std::atomic<bool>& stop) {
  report::CheckResult result = report::CheckCopy(out + "/WWW");
  report::CheckInstalledEngine(out + "/WWW", result, stop);
  report::WriteReport(out, result);
  const Text line = report::CheckLogLine(result.missing.size(), result.live.size());
  // The check's log line has CRLF ends and GBK text; it is turned into LF and UTF-8 for the
  // terminal.
  const std::string shown = Utf8FromGbk(ReplaceText(line, "\r\n", "\n"));
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
  return result;
}

HarvestStatus AddCaptureToCopy(const HarvestOptions& capture, const std::string& out,
                               const StopSignals& signals, const CrawlConsole& console) {
  ScratchFolder scratch;
  if (!scratch.Make()) {
    return {1, "cannot make a folder for the capture in the temporary folder; " + AsItWas(out)};
  }
  HarvestOptions part = capture;
  part.out = scratch.path;
  part.check_copy = false;  // the copy is checked once the new pages are in it
  part.warc.clear();
  part.wacz.clear();
  // Read before Harvest: nonzero means a first signal already ended the crawl, which changes how
  // the capture's status is judged below.
  const int signal = signals.signal_number();
  const HarvestStatus captured = Harvest(part, signals);
  if (signals.stop_requested()) {
    return StatusOfRunEnd({.stopped = true,
                           .signal_number = signals.signal_number(),
                           .listing_failed = false,
                           .capture_folder_refused = false,
                           .unwritten_files = 0},
                          out);
  }
  // A signal that came before the capture ended the crawl only: its status is no failure.
  if (captured.exit_code != 0 && !(signal != 0 && captured.exit_code == 128 + signal)) {
    return {1, "the capture of the addresses failed (" + captured.message + "); " + AsItWas(out)};
  }
  // The lock is taken only after the capture and is held until return, covering the merge and the
  // check.
  OutputFolderLock lock(out);
  if (!lock.held()) {
    return {1, "another run is working in the output folder " + out +
                   " (or its lock file cannot be made); " + AsItWas(out)};
  }
  // The stop flag goes to the merge so that a stop before the exchange still leaves WWW as it was.
  const MergeResult merged = MergeIntoSite(out, scratch.path + "/WWW", &signals.stop_requested());
  if (!merged.placed) {
    // A merge refused because a stop came in gives 128 + signal; any other refusal gives 1.
    return {signals.stop_requested() ? 128 + signals.signal_number() : 1,
            "the new pages could not be added to the copy: " + merged.error + "; " + AsItWas(out)};
  }
  Print(console, "added " + Files(merged.added) + " to " + out + "/WWW, replaced " +
                     Files(merged.replaced) + "\n");
  for (const std::string& kept : merged.kept) {
    Print(console, "kept the copy's " + kept +
                       ": the new capture has a file where it has a folder,"
                       " or a folder where it has a file\n");
  }
  // With placed true, a non-empty error means only the address map failed; it is printed as a
  // warning and the run still succeeds.
  if (!merged.error.empty()) Print(console, merged.error + "\n");
  CheckCopyInFolder(out, signals.stop_requested());
  // The copy was updated but the crawl was cut short: for SIGINT (2) the status is 130.
  if (signal != 0) {
    return {128 + signal, std::string("stopped by ") + (signal == 2 ? "SIGINT" : "SIGTERM") +
                              ": the crawl of the addresses ended early; what it loaded was "
                              "added to " +
                              out + "/WWW"};
  }
  return {};
}

}  // namespace lanzhou
