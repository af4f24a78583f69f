#include "frame/frame_actions.h"

#include <memory>

#include "capture_window/capture_window.h"
#include "frame/browser_cache_hold.h"
#include "frame/capture_worker.h"
#include "frame/main_window_controls.h"
#include "preview/preview_handler.h"
#include "runtime/native_path.h"
#include "runtime/process.h"
#include "runtime/system_texts.h"
#include "runtime/temporary_folder.h"
#include "runtime/text.h"

namespace lanzhou {

namespace {

// The cache-clearing command shows no window and the handler waits for it to end.
constexpr int kShowHidden = 1;

}  // namespace

FrameActions ProgramActions(Toolkit& toolkit, CaptureWorker& worker) {
  FrameActions actions;
  // From the Start handler's hold to the run that reads the cache.
  auto cache_hold = std::make_shared<std::unique_ptr<FileLock>>();
  actions.hold_browser_cache = [cache_hold] {
    return TakeBrowserCacheHold(CacheBesideTemporaryFolder(SpecialFolder(kTemporaryFolder)),
                                *cache_hold);
  };
  actions.stop_preview_server = [] { StopPreviewServer(); };
  actions.clear_browser_cache = [] {
    RunCommand(texts::kClearCacheCommand, /*wait=*/true, kShowHidden);
  };
  // What the browser could not store goes into the log, where the run's account of the copy
  // follows: the capture window shows it only while it is open, and the last of it (what was
  // still under way when the window closed) comes when the window has gone.
  actions.show_capture_window = [&toolkit] {
    ShowCaptureWindow(toolkit,
                      {std::string(main_window::kName), std::string(main_window::kAddressBox)},
                      ProgramAutopilot(), [&toolkit](const Text& why) {
                        toolkit.AppendText(main_window::kName, main_window::kLogBox,
                                           ConcatText({why, texts::kLineEnd}));
                      });
  };
  actions.start_capture_run = [&worker, cache_hold] { worker.Start(std::move(*cache_hold)); };
  actions.capture_working = [&worker] { return worker.Working(); };
  actions.open_site_folder = [] { ShellOpen(ConcatText({RunDirectory(), texts::kSiteFolder})); };
  return actions;
}

}  // namespace lanzhou
