// lanzhou-harvest's work, apart from its command line: the checks of the folders and the
// address, the run in the headless main window with the helpers written and removed around
// it, and the exit status with the message that goes with it.
#ifndef FRAME_HARVEST_H_
#define FRAME_HARVEST_H_

#include <string>

#include "frame/harvest_options.h"
#include "frame/stop_signals.h"
#include "report/copy_check.h"

namespace lanzhou {

// How lanzhou-harvest ends: its exit status, and the message printed to standard error as
// "lanzhou-harvest: " + message + line end (none when empty).
struct HarvestStatus {
  int exit_code = 0;
  std::string message;
};

// The folders of a run, native and absolute, once checked.
struct HarvestFolders {
  std::string cache;  // the cache's content folder, holding a cache index
  std::string out;    // the output folder, made when it was missing
};

// Checks the address's host (a folder of its own in the output folder), the cache folder
// (exists, has a usable name, holds an index.dat with a cache index's header) and the output
// folder (neither is nor holds the cache folder, no "\" in its path, a name the capture can
// carry; made when missing, writable). Exit code 0 and `folders` filled, or 1 with the reason.
HarvestStatus CheckHarvestInput(const HarvestOptions& options, HarvestFolders& folders);

// What a finished capture run tells the status.
struct HarvestRunEnd {
  bool stopped = false;         // the run saw the stop request and stopped
  int signal_number = 0;        // the signal that asked to stop (SIGINT or SIGTERM), 0 if none
  bool listing_failed = false;  // the dumper gave no listing
  bool capture_folder_refused = false;  // a link or a file stood where the capture folder goes
  int unwritten_files = 0;
};

// The status of a run into `out`: 128 + the signal for a stopped run (and for a signal that
// came while the site folder was being replaced), 1 for a failed listing, a refused capture
// folder or files not written, else 0.
HarvestStatus StatusOfRunEnd(const HarvestRunEnd& end, const std::string& out);

// The whole harvest: the checks, the output folder's lock, the main window in the headless
// toolkit filled from the options with its changes printed to standard output, the helpers
// written into the output folder, the capture run (stopping at `signals`), and the removal of
// what the run made (the helpers it wrote; the capture folder too when it stopped). What the
// check of the copy found goes to `check` when given (unchecked when the run left no copy).
HarvestStatus Harvest(const HarvestOptions& options, const StopSignals& signals,
                      report::CheckResult* check = nullptr);

}  // namespace lanzhou

#endif  // FRAME_HARVEST_H_
