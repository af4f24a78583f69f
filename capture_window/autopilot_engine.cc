#include "capture_window/autopilot_engine.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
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
  std::string requested;  // what its latest navigation asked for
};

// Remembers the address of each navigation the view is asked to make (a link clicked, a form
// sent, a load begun by the program), before it starts: the view's own address still names
// the page shown when the load-started event comes. Lets every decision go on as it was.
gboolean NoteNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<LiveBrowser*>(data)->requested = uri != nullptr ? uri : "";
  return FALSE;
}

// The inner view, unchanged, that tells the slot when its browser comes and goes.
class TrackedView : public BrowserControlView {
 public:
  TrackedView(std::unique_ptr<BrowserControlView> inner, std::shared_ptr<LiveBrowser> live)
      : inner_(std::move(inner)), live_(std::move(live)) {
    mine_ = RecordingBrowserOf(inner_.get());
    if (mine_ == nullptr) return;
    live_->browser = mine_;
    live_->requested.clear();
    decide_ =
        g_signal_connect(mine_->widget(), "decide-policy", G_CALLBACK(NoteNavigation), live_.get());
  }
  ~TrackedView() override {
    if (mine_ != nullptr) g_signal_handler_disconnect(mine_->widget(), decide_);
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
  gulong decide_ = 0;
};

}  // namespace

BrowserFactory InstallEngineAutopilot(BrowserFactory inner) {
  auto live = std::make_shared<LiveBrowser>();
  AutopilotSeam seam;
  seam.open_loader = [live]() -> std::unique_ptr<crawl::PageLoader> {
    if (live->browser == nullptr) return nullptr;
    return OpenPageLoader(*live->browser);
  };
  seam.requested_address = [live] { return live->browser != nullptr ? live->requested : ""; };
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
