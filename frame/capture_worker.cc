#include "frame/capture_worker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "capture/capture_context.h"
#include "frame/capture_surroundings.h"
#include "frame/main_window_capture.h"
#include "runtime/http.h"
#include "runtime/process.h"

namespace lanzhou {

struct CaptureWorker::Shared {
  Shared(Toolkit& tk, Routine r) : toolkit(tk), routine(std::move(r)) {}
  Toolkit& toolkit;
  Routine routine;
  // Written and read on the UI thread only; atomic so that a test may look from elsewhere.
  std::atomic<bool> window_closing{false};
};

namespace {

// A run that may not touch the window any more waits here until the process ends.
[[noreturn]] void StopHereForGood() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// A run in the program's own surroundings: its run directory, the browser cache beside the
// temporary folder, the dumper in the current directory.
void DefaultRoutine(CaptureControls& controls, CaptureRunWindow& window) {
  CaptureContext context(controls, ProgramSurroundings());
  CaptureRun(context, window);
}

// The main window as a run sees it: every call is checked on the UI thread, just before it
// would touch the window, against the window going away.
template <typename SharedState>
class GuardedMainWindow : public CaptureControls, public CaptureRunWindow {
 public:
  explicit GuardedMainWindow(std::shared_ptr<SharedState> shared)
      : shared_(std::move(shared)), window_(shared_->toolkit) {}

  Text DefaultSuffix() override {
    return Get([this] { return window_.DefaultSuffix(); });
  }
  bool RewriteLinks() override {
    return Get([this] { return window_.RewriteLinks(); });
  }
  bool SaveAll() override {
    return Get([this] { return window_.SaveAll(); });
  }
  void AppendLog(std::string_view text) override {
    Do([this, text] { window_.AppendLog(text); });
  }
  Text Address() override {
    return Get([this] { return window_.Address(); });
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
    Do([this, visible] { window_.SetLogPanelVisible(visible); });
  }

 private:
  void Do(const std::function<void()>& call) {
    bool closing = false;
    shared_->toolkit.InvokeAndWait([&] {
      closing = shared_->window_closing;
      if (!closing) call();
    });
    if (closing) StopHereForGood();
  }

  template <typename F>
  auto Get(F call) -> decltype(call()) {
    decltype(call()) value{};
    Do([&] { value = call(); });
    return value;
  }

  std::shared_ptr<SharedState> shared_;
  MainWindowCapture window_;
};

}  // namespace

CaptureWorker::CaptureWorker(Toolkit& toolkit, Routine routine)
    : shared_(std::make_shared<Shared>(toolkit, routine ? std::move(routine) : DefaultRoutine)) {}

bool CaptureWorker::Start() {
  std::shared_ptr<Shared> shared = shared_;
  return StartThread([shared] {
    GuardedMainWindow<Shared> window(shared);
    shared->routine(window, window);
  });
}

void CaptureWorker::WindowClosing() {
  shared_->window_closing = true;
  // The process ends next; a run waiting for a server must not hold it until a timeout.
  AbortHttpTransfers();
}

}  // namespace lanzhou
