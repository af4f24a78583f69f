// Capture runs on threads of their own, for the main window.
//
// A run reads and sets the main window's controls from its thread through the toolkit
// (invoke-and-wait). The program does not wait for a run when the main window closes: the
// will-be-destroyed handler calls WindowClosing(), and from then on a run that reaches for the
// window stops on its thread for good instead of addressing a window that is gone (which would
// be the runtime error). The process then ends with the run stopped where it was, its partial
// output left on disk.
#ifndef FRAME_CAPTURE_WORKER_H_
#define FRAME_CAPTURE_WORKER_H_

#include <functional>
#include <memory>

#include "capture/capture_controls.h"
#include "capture/capture_run.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

class CaptureWorker {
 public:
  // What a run does with the window: CaptureRun by default.
  using Routine = std::function<void(CaptureControls&, CaptureRunWindow&)>;

  explicit CaptureWorker(Toolkit& toolkit, Routine routine = {});
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;

  // Starts a run on a new thread that nobody waits for. False when the thread could not be
  // made. The run may outlive this object; the toolkit must outlive the run.
  bool Start();

  // UI thread only. After this call no run touches the window again, and the HTTP transfers
  // of the process are aborted (AbortHttpTransfers): the process is about to end.
  void WindowClosing();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace lanzhou

#endif  // FRAME_CAPTURE_WORKER_H_
