#include "frame/capture_worker.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "capture/capture_context.h"
#include "frame/capture_surroundings.h"
#include "frame/main_window_capture.h"
#include "report/run_check.h"
#include "runtime/events.h"

namespace lanzhou {

// One run: its thread, and whether the routine has returned (after which the thread touches
// nothing of the worker's any more).
struct CaptureWorker::Run {
  std::atomic<bool> finished{false};
  // The run's stop request (its CaptureContext::stop_requested).
  std::atomic<bool> stop{false};
  // Set on the UI thread when the run shows the log panel, its last act at every end.
  std::atomic<bool> end_shown{false};
  // Touched by the run's thread only, once the thread runs.
  std::unique_ptr<FileLock> cache_hold;
  std::jthread thread;
};

namespace {

// A run in the program's own surroundings: its run directory, the browser cache beside the
// temporary folder, the dumper and its listing in the run directory.
void DefaultRoutine(CaptureControls& controls, CaptureRunWindow& window,
                    const std::atomic<bool>& stop) {
  ArchivingControls archiving(controls, window);
  CaptureContext context(archiving, ProgramSurroundings());
  context.stop_requested = &stop;
  archiving.Watch(&context);
  CaptureRun(context, window);
  report::CheckCopyAfterRun(context);
}

// How long the UI thread rests between two rounds of events while it waits for a run to end.
constexpr std::chrono::milliseconds kJoinPollInterval(2);

}  // namespace

// The main window as a run sees it. Once the window is closing, a call does nothing and gives
// the empty value: checked on the run's thread before it reaches for the toolkit, and again on
// the UI thread just before it would touch the window, for a call already on its way.
// The reads of the options and the log's appends, made at every record, go to the toolkit
// straight from the run's thread, which serves them without waiting for the UI thread; the
// window stays loaded until every run has ended (WindowClosing waits for them), so the check
// before the call is enough for them.
class CaptureWorker::GuardedWindow : public CaptureControls, public CaptureRunWindow {
 public:
  GuardedWindow(Toolkit& toolkit, const std::atomic<bool>& closing, Run& run)
      : toolkit_(toolkit), closing_(closing), run_(run), window_(toolkit) {}

  Text DefaultSuffix() override {
    return Read([this] { return window_.DefaultSuffix(); });
  }
  bool RewriteLinks() override {
    return Read([this] { return window_.RewriteLinks(); });
  }
  bool SaveAll() override {
    return Read([this] { return window_.SaveAll(); });
  }
  void AppendLog(std::string_view text) override {
    if (!closing_) window_.AppendLog(text);
  }
  Text Address() override {
    return Read([this] { return window_.Address(); });
  }
  void SetStartCaption(const Text& caption) override {
    Do([this, &caption] { window_.SetStartCaption(caption); });
  }
  void SetStartDisabled(bool disabled) override {
    Do([this, disabled] { window_.SetStartDisabled(disabled); });
  }
  void SetPreviewDisabled(bool disabled) override {
    Do([this, disabled] { window_.SetPreviewDisabled(disabled); });
  }
  void SetOpenFolderDisabled(bool disabled) override {
    Do([this, disabled] { window_.SetOpenFolderDisabled(disabled); });
  }
  void SetLogPanelVisible(bool visible) override {
    Do([this, visible] {
      window_.SetLogPanelVisible(visible);
      if (visible) run_.end_shown = true;
    });
  }
  // Another capture, of this instance or another, may fill the cache from now on.
  void BrowserCacheRead() override { run_.cache_hold.reset(); }

 private:
  void Do(const std::function<void()>& call) {
    if (closing_) return;
    toolkit_.InvokeAndWait([&] {
      if (!closing_) call();
    });
  }

  template <typename F>
  auto Read(F call) -> decltype(call()) {
    if (closing_) return {};
    return call();
  }

  Toolkit& toolkit_;
  const std::atomic<bool>& closing_;
  Run& run_;
  MainWindowCapture window_;
};

CaptureWorker::CaptureWorker(Toolkit& toolkit, Routine routine)
    : toolkit_(toolkit), routine_(routine ? std::move(routine) : DefaultRoutine) {}

CaptureWorker::~CaptureWorker() { WindowClosing(); }

void CaptureWorker::ReapFinishedRuns() {
  std::erase_if(runs_, [](const std::unique_ptr<Run>& run) { return run->finished.load(); });
}

bool CaptureWorker::Working() {
  ReapFinishedRuns();
  return std::any_of(runs_.begin(), runs_.end(),
                     [](const std::unique_ptr<Run>& run) { return !run->end_shown; });
}

bool CaptureWorker::Start(std::unique_ptr<FileLock> cache_hold) {
  if (closing_ || Working()) return false;
  for (const std::unique_ptr<Run>& earlier : runs_) earlier->stop = true;
  auto run = std::make_unique<Run>();
  run->cache_hold = std::move(cache_hold);
  Run* self = run.get();
  try {
    run->thread = std::jthread([this, self] {
      GuardedWindow window(toolkit_, closing_, *self);
      routine_(window, window, self->stop);
      self->cache_hold.reset();
      self->finished = true;
    });
  } catch (const std::system_error&) {
    return false;
  }
  runs_.push_back(std::move(run));
  return true;
}

void CaptureWorker::WindowClosing() {
  closing_ = true;
  for (const std::unique_ptr<Run>& run : runs_) run->stop = true;
  // A run may be waiting in InvokeAndWait for this very thread: serve it (the guard makes the
  // call do nothing) until the run has seen the stop and returned.
  for (const std::unique_ptr<Run>& run : runs_) {
    while (!run->finished) {
      ProcessEvents();
      std::this_thread::sleep_for(kJoinPollInterval);
    }
  }
  runs_.clear();  // each jthread joins a thread that has finished its routine
}

}  // namespace lanzhou
