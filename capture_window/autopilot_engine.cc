#include "capture_window/autopilot_engine.h"

#include <glib.h>

#include <memory>
#include <utility>

#include "capture_window/autopilot_control.h"
#include "platform/browser/crawl_views.h"
#include "platform/browser/toolkit_browser.h"
#include "platform/toolkit/context_call.h"

namespace lanzhou {

namespace {

// The browser the autopilot drives: the one of the view made last, while it lives. UI thread.
struct LiveBrowser {
  RecordingBrowser* browser = nullptr;
};

// The inner view, unchanged, that tells the slot when its browser comes and goes.
class TrackedView : public BrowserControlView {
 public:
  TrackedView(std::unique_ptr<BrowserControlView> inner, std::shared_ptr<LiveBrowser> live)
      : inner_(std::move(inner)), live_(std::move(live)) {
    mine_ = RecordingBrowserOf(inner_.get());
    if (mine_ != nullptr) live_->browser = mine_;
  }
  ~TrackedView() override {
    if (live_->browser == mine_) live_->browser = nullptr;
  }

  _GtkWidget* Widget() override { return inner_->Widget(); }
  void Navigate(const Text& address) override { inner_->Navigate(address); }
  Text StatusText() override { return inner_->StatusText(); }
  Text Title() override { return inner_->Title(); }

 private:
  std::unique_ptr<BrowserControlView> inner_;
  std::shared_ptr<LiveBrowser> live_;
  RecordingBrowser* mine_ = nullptr;
};

}  // namespace

BrowserFactory InstallEngineAutopilot(BrowserFactory inner) {
  auto live = std::make_shared<LiveBrowser>();
  AutopilotSeam seam;
  seam.open_loader = [live]() -> std::unique_ptr<crawl::PageLoader> {
    if (live->browser == nullptr) return nullptr;
    return OpenPageLoader(*live->browser);
  };
  seam.post = [](std::function<void()> task) {
    PostToContext(g_main_context_default(), std::move(task));
  };
  SetProgramAutopilot(std::move(seam));
  return [inner = std::move(inner), live](BrowserEventSink sink) {
    std::unique_ptr<BrowserControlView> view = inner(std::move(sink));
    if (view == nullptr) return view;
    return std::unique_ptr<BrowserControlView>(
        std::make_unique<TrackedView>(std::move(view), live));
  };
}

}  // namespace lanzhou
