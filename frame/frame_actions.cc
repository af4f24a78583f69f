#include "frame/frame_actions.h"

#include "capture_window/capture_window.h"
#include "frame/capture_worker.h"
#include "frame/main_window_controls.h"
#include "preview/preview_handler.h"
#include "runtime/native_path.h"
#include "runtime/process.h"
#include "runtime/system_texts.h"

namespace lanzhou {

namespace {

// The cache-clearing command shows no window and the handler waits for it to end.
constexpr int kShowHidden = 1;

}  // namespace

FrameActions ProgramActions(Toolkit& toolkit, CaptureWorker& worker) {
  FrameActions actions;
  actions.stop_preview_server = [] { StopPreviewServer(); };
  actions.clear_browser_cache = [] {
    RunCommand(texts::kClearCacheCommand, /*wait=*/true, kShowHidden);
  };
  actions.show_capture_window = [&toolkit] {
    ShowCaptureWindow(toolkit,
                      {std::string(main_window::kName), std::string(main_window::kAddressBox)});
  };
  actions.start_capture_run = [&worker] { worker.Start(); };
  actions.open_site_folder = [] { ShellOpen(ConcatText({RunDirectory(), texts::kSiteFolder})); };
  return actions;
}

}  // namespace lanzhou
