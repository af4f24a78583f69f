#include "frame/harvest.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "capture/capture_context.h"
#include "capture/capture_run.h"
#include "capture/path_guard.h"
#include "data/embedded_files.h"
#include "frame/capture_surroundings.h"
#include "frame/harvest_archive.h"
#include "frame/helper_folder_share.h"
#include "frame/main_window_capture.h"
#include "frame/main_window_controls.h"
#include "frame/output_folder_lock.h"
#include "platform/toolkit/headless_toolkit.h"
#include "platform/urlcache/index_format.h"
#include "platform/urlcache/index_reader.h"
#include "report/run_check.h"
#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
namespace mw = main_window;

HarvestStatus Fail(const std::string& message) { return {1, message}; }

// The cache folder as an absolute path, or empty with `error` set.
std::string UsableCacheFolder(const std::string& given, std::string& error) {
  std::error_code ec;
  fs::path folder = fs::canonical(given, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    error = "the cache folder " + given + " does not exist or is no folder";
    return {};
  }
  if (!ConvertsLosslessly(folder.string())) {
    error = "the cache folder " + given + " has a name the capture cannot use";
    return {};
  }
  if (!fs::is_regular_file(folder / "index.dat", ec)) {
    error = "the cache folder " + given + " holds no index.dat";
    return {};
  }
  // Its header must be a cache index's: otherwise the run would only empty the site folder.
  std::vector<uint8_t> head(index_format::kBlockAreaOffset);
  std::ifstream in(folder / "index.dat", std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  IndexHeader header;
  if (!ReadIndexHeader(std::span(head.data(), size_t(in.gcount())), &header)) {
    error = "the index.dat in " + given + " is not a browser cache index";
    return {};
  }
  return folder.string();
}

// Whether `inner` is `outer` or lies below it; both absolute and normal.
bool Within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// The output folder as an absolute path, made when missing, or empty with `error` set. The
// run deletes and fills folders inside it, so it must neither be nor hold the cache folder;
// and the run reaches it through its GBK name, which must name the same folder again.
std::string UsableOutputFolder(const std::string& given, const std::string& cache,
                               std::string& error) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(given, ec), ec);
  if (!folder.has_filename()) folder = folder.parent_path();  // a final separator
  if (!ec && (Within(folder, cache) || Within(cache, folder))) {
    error = "the output folder " + given + " and the cache folder lie one inside the other";
    return {};
  }
  if (!ec && folder.string().find('\\') != std::string::npos) {
    // The capture reads every "\" as a folder separator: "/tmp/o\x" would be /tmp/o/x.
    error = "the output folder " + given +
            " has a \"\\\" in its path, which the capture would read as a folder separator";
    return {};
  }
  if (!ec && !CarriesAsPlatformPath(folder.string())) {
    error = "the output folder " + given + " has a name the capture cannot use";
    return {};
  }
  if (!ec) fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec) || access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "the output folder " + given + " cannot be made or written";
    return {};
  }
  return folder.string();
}

// Log text as it is appended (CR LF printed as LF) and captions as "[control] caption".
void PrintChange(const PropertyChange& change) {
  std::string line;
  if (change.appended && change.control == mw::kLogBox) {
    line = Utf8FromGbk(ReplaceText(change.text, "\r\n", "\n"));
  } else if (change.property == Property::kCaption) {
    line = "[" + change.control + "] " + Utf8FromGbk(change.text) + "\n";
  } else {
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The main window as the Start handler leaves it for a run: the options of the command line.
void FillControls(Toolkit& tk, const HarvestOptions& o) {
  tk.SetText(mw::kName, mw::kAddressBox, Property::kText, ToLower(GbkFromUtf8(o.address)));
  tk.SetFlag(mw::kName, o.site_host ? mw::kSiteHostRadio : mw::kSaveAllRadio, Property::kSelected,
             true);
  tk.SetFlag(mw::kName, mw::kRewriteCheck, Property::kSelected, o.rewrite);
  if (o.has_suffix) tk.SetText(mw::kName, mw::kSuffixBox, Property::kText, GbkFromUtf8(o.suffix));
  tk.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, true);
  tk.SetText(mw::kName, mw::kStartButton, Property::kCaption, texts::kFetching);
}

// The host the run will take from the address, as the main window leaves it (lower case).
Text TargetHostOfOptions(const HarvestOptions& options) {
  return TargetHostOf(ToLower(GbkFromUtf8(options.address)));
}

// What the run made that a stopped run removes: the helpers it wrote and the capture folder,
// when it did not exist before. The helpers stay while another instance of the program (or
// another run) in the same folder still shares it: they are its helpers too.
struct MadeByRun {
  std::vector<Text> helpers;
  Text capture_folder;  // empty when it existed before the run
  HelperFolderShare share;
  void RemoveHelpers() {
    if (share.LastToLeave()) {
      for (const Text& helper : helpers) RemoveFile(helper);
    }
    share.Leave();
  }
  void Remove() {
    RemoveHelpers();
    if (!capture_folder.empty()) DeleteFolder(capture_folder);
  }
};

// How the check in the browser engine went, when it ran or could not, on standard error: the
// pages it opened and how fast.
void PrintEngineCheck(const report::CheckResult& result) {
  std::string line;
  if (!result.engine_error.empty()) {
    line = "engine check not run: " + result.engine_error + "; the copy was checked statically\n";
  } else if (result.engine_checked) {
    const double rate =
        result.engine_seconds > 0 ? result.engine_pages / result.engine_seconds : 0.0;
    char figures[160];
    std::snprintf(figures, sizeof figures, "%d pages in %.2f s, %.2f pages/s, %d not checked",
                  result.engine_pages, result.engine_seconds, rate,
                  result.engine_pages_not_checked);
    line = std::string("engine check: ") + figures + "\n";
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The run in the headless main window, on checked folders.
HarvestStatus RunInFolders(const HarvestOptions& options, const HarvestFolders& folders,
                           const StopSignals& signals, report::CheckResult* check) {
  OutputFolderLock lock(folders.out);
  if (!lock.held()) {
    return Fail("another run is working in the output folder " + folders.out +
                " (or its lock file cannot be made); try again when it has ended");
  }
  // No window is shown: the thread that runs the capture is the toolkit's UI thread, so none
  // of the run's calls changes threads.
  HeadlessToolkit toolkit(HeadlessToolkit::UiThread::kCaller);
  if (!toolkit.LoadWindow(MainWindowLayout())) return Fail("cannot load the main window");
  FillControls(toolkit, options);
  toolkit.SetObserver(PrintChange);

  // The output folder is the run directory and the folder where the dumper runs and leaves
  // tem.dat; the run reads the cache where it is.
  const CaptureSurroundings surroundings = CacheFolderSurroundings(folders.cache, folders.out);
  if (EmbeddedFiles().empty()) return Fail("this build carries no dumper");
  MadeByRun made;
  made.share.Join(surroundings.run_directory);
  const Text capture_folder =
      ConcatText({surroundings.run_directory, "\\", TargetHostOfOptions(options)});
  if (!FileExists(capture_folder)) made.capture_folder = capture_folder;
  // The helpers the run needs, as the main window writes them at its creation; those this run
  // wrote are removed at its end, as at shutdown.
  if (!WriteMissingEmbeddedFiles(surroundings.run_directory, &made.helpers)) {
    made.Remove();
    return Fail("cannot write the dumper into " + folders.out);
  }

  MainWindowCapture window(toolkit);
  CaptureContext context(window, surroundings);
  context.stop_requested = &signals.stop_requested();
  context.cached_files_owned = options.private_cache;
  CaptureRun(context, window);
  if (options.check_copy) {
    report::CheckResult result = report::CheckCopyAfterRun(context);
    PrintEngineCheck(result);
    if (check != nullptr) *check = std::move(result);
  }
  if (context.stopped) {
    made.Remove();
  } else {
    made.RemoveHelpers();
  }
  return StatusOfRunEnd({.stopped = context.stopped,
                         .signal_number = signals.signal_number(),
                         .listing_failed = context.listing_failed,
                         .capture_folder_refused = context.capture_folder_refused,
                         .unwritten_files = context.unwritten_files},
                        folders.out);
}

const char* SignalName(int signal_number) { return signal_number == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

HarvestStatus CheckHarvestInput(const HarvestOptions& options, HarvestFolders& folders) {
  std::string error;
  // A host that is no folder of its own inside the output folder (empty, ".", "..", "WWW",
  // holding a separator) would let the run delete what it must not.
  if (!IsUsableCaptureHost(TargetHostOfOptions(options))) {
    return Fail("the address " + options.address +
                " names no host the capture can keep in a folder of its own");
  }
  folders.cache = UsableCacheFolder(options.cache, error);
  if (folders.cache.empty()) return Fail(error);
  folders.out = UsableOutputFolder(options.out, folders.cache, error);
  if (folders.out.empty()) return Fail(error);
  return {};
}

HarvestStatus StatusOfRunEnd(const HarvestRunEnd& end, const std::string& out) {
  if (end.stopped) {
    return {128 + end.signal_number, std::string("stopped by ") + SignalName(end.signal_number) +
                                         "; removed what this run made, " + out +
                                         "/WWW is as it was"};
  }
  if (end.signal_number != 0) {
    // The signal came while the site folder was being replaced: the run finished that step.
    return {128 + end.signal_number, std::string(SignalName(end.signal_number)) + " came while " +
                                         out + "/WWW was being replaced; the run finished it"};
  }
  if (end.listing_failed) {
    return Fail("the browser cache could not be listed; " + out + "/WWW is as it was");
  }
  if (end.capture_folder_refused) {
    return Fail("the capture folder in " + out +
                " is a symbolic link, a file or cannot be made; nothing was written through it, " +
                out + "/WWW is as it was");
  }
  if (end.unwritten_files > 0) {
    return Fail(std::to_string(end.unwritten_files) +
                (end.unwritten_files == 1 ? " file" : " files") + " could not be written");
  }
  return {};
}

HarvestStatus Harvest(const HarvestOptions& options, const StopSignals& signals,
                      report::CheckResult* check) {
  if (!options.from.empty()) return HarvestFromArchive(options, signals);
  HarvestFolders folders;
  HarvestStatus checked = CheckHarvestInput(options, folders);
  if (checked.exit_code != 0) return checked;
  const HarvestStatus run = RunInFolders(options, folders, signals, check);
  if (run.exit_code != 0) return run;
  return WriteRequestedArchives(options, folders);
}

}  // namespace lanzhou
