#include "platform/browser/toolkit_browser.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/browser/browser_texts.h"
#include "platform/toolkit/context_call.h"
#include "platform/toolkit/toolkit.h"
#include "runtime/gbk.h"

namespace lanzhou {
namespace {

class ToolkitBrowser : public BrowserControlView {
 public:
  ToolkitBrowser(std::unique_ptr<RecordingBrowser> browser, BrowserEventSink sink)
      : browser_(std::move(browser)), sink_(std::move(sink)) {
    browser_->OnTitleChanged([this](const std::string& t) { Tell(Event::kTitleChanged, t); });
    browser_->OnStatusTextChanged(
        [this](const std::string& s) { Tell(Event::kStatusTextChanged, s); });
    browser_->OnLoadStarted([this](const std::string& a) { Tell(Event::kLoadStarted, a); });
    browser_->OnLoadFinished([this](const std::string& a) { Tell(Event::kLoadFinished, a); });
    browser_->OnStoreFailed([this](const StoreFailure& failure) {
      Tell(Event::kCacheWriteFailed, StoreFailureText(failure));
    });
  }

  // The stores end while the sink can still tell the window about their failures.
  ~ToolkitBrowser() override { browser_->FinishStores(); }

  _GtkWidget* Widget() override { return browser_->widget(); }
  // A blank address on a view that has shown nothing loads nothing, so a control that is never
  // given a page starts no web process; once a page was shown, about:blank clears it.
  void Navigate(const Text& address) override {
    const bool blank = address.empty() || address == "about:blank";
    if (blank && browser_->address().empty()) return;
    browser_->Navigate(Utf8FromGbk(address));
  }
  Text StatusText() override { return GbkFromUtf8(browser_->status_text()); }
  Text Title() override { return GbkFromUtf8(browser_->title()); }

  RecordingBrowser& browser() { return *browser_; }

 private:
  void Tell(Event event, const std::string& utf8) {
    EventArgs args;
    args.text = GbkFromUtf8(utf8);
    sink_(event, args);
  }

  std::unique_ptr<RecordingBrowser> browser_;
  BrowserEventSink sink_;
};

// A control without an engine records nothing of what the user does there: say so in the
// control's store-failure event, once the main loop runs again (the control is still being
// made now, and its window's handlers may not be ready for it).
void ReportNoEngine(BrowserEventSink sink) {
  PostToContext(
      g_main_context_default(),
      [sink = std::move(sink)] {
        EventArgs args;
        args.text = GbkFromUtf8(StoreFailureText({"", "the web engine could not start"}));
        sink(Event::kCacheWriteFailed, args);
      },
      G_PRIORITY_DEFAULT_IDLE);
}

// The engine draws pages through GPU buffers when it can; where the display has no GPU
// render node (a virtual or remote display) that path shows an empty view, so the engine is
// told to draw into shared memory instead. A choice made in the environment stands.
void ChooseEngineDrawing() {
  std::error_code ec;
  std::filesystem::directory_iterator devices("/dev/dri", ec), end;
  bool render_node = std::any_of(devices, end, [](const std::filesystem::directory_entry& e) {
    return e.path().filename().string().rfind("renderD", 0) == 0;
  });
  if (!render_node) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace

BrowserFactory RecordingBrowserFactory(RecordingBrowser::Options options) {
  ChooseEngineDrawing();
  return [options](BrowserEventSink sink) -> std::unique_ptr<BrowserControlView> {
    auto browser = RecordingBrowser::Create(options);
    if (!browser) {
      ReportNoEngine(std::move(sink));
      return nullptr;
    }
    return std::make_unique<ToolkitBrowser>(std::move(browser), std::move(sink));
  };
}

RecordingBrowser* RecordingBrowserOf(BrowserControlView* view) {
  auto* ours = dynamic_cast<ToolkitBrowser*>(view);
  return ours != nullptr ? &ours->browser() : nullptr;
}

}  // namespace lanzhou
