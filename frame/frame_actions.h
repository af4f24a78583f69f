// What the main window's handlers do outside the window: stopping the preview server, clearing
// the browser cache, showing the capture window, starting a capture run and opening the site
// folder. The program uses ProgramActions(); tests give recording stand-ins, so that a test of
// a handler neither ends another program's server nor empties a real cache.
#ifndef FRAME_FRAME_ACTIONS_H_
#define FRAME_FRAME_ACTIONS_H_

#include <functional>

namespace lanzhou {

class CaptureWorker;
class Toolkit;

struct FrameActions {
  // Takes the browser cache for this instance's next capture (browser_cache_hold.h), before
  // anything touches it: false when another capture holds it. Unset: always free.
  std::function<bool()> hold_browser_cache;
  // Ends the preview server webserver.exe that this instance started, if it runs. Its button
  // is not touched.
  std::function<void()> stop_preview_server;
  // Runs the cache-clearing command hidden and returns when it has ended.
  std::function<void()> clear_browser_cache;
  // Shows the capture window modally and returns when the user has closed it. UI thread.
  std::function<void()> show_capture_window;
  // Starts a capture run of the address in the address box on a thread of its own, handing it
  // the hold on the cache; does not wait for it.
  std::function<void()> start_capture_run;
  // True while a capture run works. Unset: never.
  std::function<bool()> capture_working;
  // Opens run directory\WWW with the desktop's default handler; does not wait.
  std::function<void()> open_site_folder;
};

// The real operations: TakeBrowserCacheHold, StopPreviewServer, RunCommand, ShowCaptureWindow
// on `toolkit` (opening the main window's address), `worker`.Start() and Working(), ShellOpen. Both
// must outlive the actions.
FrameActions ProgramActions(Toolkit& toolkit, CaptureWorker& worker);

}  // namespace lanzhou

#endif  // FRAME_FRAME_ACTIONS_H_
