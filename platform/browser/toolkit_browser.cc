#include "platform/browser/toolkit_browser.h"

#include <utility>

#include "platform/browser/browser_texts.h"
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

  _GtkWidget* Widget() override { return browser_->widget(); }
  void Navigate(const Text& address) override { browser_->Navigate(Utf8FromGbk(address)); }
  Text StatusText() override { return GbkFromUtf8(browser_->status_text()); }
  Text Title() override { return GbkFromUtf8(browser_->title()); }

 private:
  void Tell(Event event, const std::string& utf8) {
    EventArgs args;
    args.text = GbkFromUtf8(utf8);
    sink_(event, args);
  }

  std::unique_ptr<RecordingBrowser> browser_;
  BrowserEventSink sink_;
};

}  // namespace

BrowserFactory RecordingBrowserFactory(RecordingBrowser::Options options) {
  return [options](BrowserEventSink sink) -> std::unique_ptr<BrowserControlView> {
    auto browser = RecordingBrowser::Create(options);
    if (!browser) return nullptr;
    return std::make_unique<ToolkitBrowser>(std::move(browser), std::move(sink));
  };
}

}  // namespace lanzhou
