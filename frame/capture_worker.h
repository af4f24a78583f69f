// Capture runs on threads the worker owns, for the main window.
//
// A run reads and sets the main window's controls from its thread through the toolkit
// (invoke-and-wait). Closing the main window ends every run before the window goes: the
// will-be-destroyed handler calls WindowClosing(), which asks the runs to stop (the capture
// looks at the request at every record and during downloads, so a run ends within about a
// second even while a server stalls), makes every later call of a run to the window do nothing
// (a value read is empty, a flag false), and joins the runs' threads while it serves the UI
// thread's events, so that a call a run has already sent is answered instead of waited for.
#ifndef FRAME_CAPTURE_WORKER_H_
#define FRAME_CAPTURE_WORKER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_controls.h"
#include "capture/capture_run.h"
#include "platform/toolkit/toolkit.h"
#include "runtime/file_lock.h"

namespace lanzhou {

class CaptureWorker {
 public:
  // What a run does with the window; `stop` is set when the run is to stop (the capture's
  // CaptureContext::stop_requested). CaptureRun in the program's surroundings by default.
  using Routine =
      std::function<void(CaptureControls&, CaptureRunWindow&, const std::atomic<bool>& stop)>;

  explicit CaptureWorker(Toolkit& toolkit, Routine routine = {});
  // Stops and joins the runs still working (as WindowClosing).
  ~CaptureWorker();
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;

  // UI thread. Starts a run on a thread of its own and returns without waiting for it. False,
  // starting nothing, while another run works (two runs would fill the same capture folder and
  // site folder under each other), when the thread could not be made or the window is closing.
  // `cache_hold`, the hold on the browser cache that the Start handler took, goes with the
  // run: it is released once the run has read the cache (CaptureRunWindow::BrowserCacheRead),
  // or when the run ends, whichever comes first; also when no run starts.
  // A run that has shown its end may still be checking its copy; a new run asks it to stop,
  // so that the check of the copy being replaced neither holds the user up nor writes its log
  // line among the new run's lines later on.
  bool Start(std::unique_ptr<FileLock> cache_hold = nullptr);

  // UI thread. True while a run started here works: until it has shown the log panel (its
  // last act on the window at every end of CaptureRun) or its routine has returned.
  bool Working();

  // UI thread. Asks every run to stop, makes their window calls do nothing from now on, and
  // returns once their threads have ended, serving events while it waits. Later Start() calls
  // start nothing.
  void WindowClosing();

 private:
  class GuardedWindow;
  struct Run;

  // Joins the runs that have finished.
  void ReapFinishedRuns();

  Toolkit& toolkit_;
  Routine routine_;
  std::atomic<bool> closing_{false};
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace lanzhou

#endif  // FRAME_CAPTURE_WORKER_H_
