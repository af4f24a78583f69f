#include "platform/browser/crawl_views.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <numeric>
#include <utility>

#include "platform/browser/browser_session.h"
#include "platform/browser/browser_texts.h"
#include "platform/browser/crawl_view_loader.h"
#include "platform/browser/hidden_view.h"

namespace lanzhou {

// One hidden view: its offscreen window, the recording browser in it and the loader on it.
// Destroyed in the reverse order: the loader, the browser (it finishes its stores), the window.
struct CrawlViews::View {
  GtkWidget* window = nullptr;
  std::unique_ptr<RecordingBrowser> browser;
  std::unique_ptr<ViewPageLoader> loader;

  ~View() {
    loader.reset();
    browser.reset();
    if (window) gtk_widget_destroy(window);
  }
};

std::unique_ptr<CrawlViews> CrawlViews::Open(const Options& options, std::string* reason) {
  if (options.views < 1 || options.views > kMaxViews) {
    *reason = "the number of views must be 1 to " + std::to_string(kMaxViews);
    return nullptr;
  }
  if (options.cache_folder.empty()) {
    *reason = "no cache folder for the views";
    return nullptr;
  }
  std::unique_ptr<CrawlViews> views(new CrawlViews());
  // In memory: the views record what they load into the crawl's own cache already, so the
  // engine's disk cache would only write every response a second time (a file each, in the
  // network process). The cookies and the memory cache live as long as the session does and are
  // shared by the views as before.
  views->session_ = BrowserSession::Create(reason, BrowserSession::Storage::kMemory);
  if (!views->session_) return nullptr;
  RecordingBrowser::Options browser_options;
  browser_options.cache_folder = options.cache_folder;
  browser_options.lock_wait = options.lock_wait;
  // The crawl's cache is its own and its views store something every few milliseconds: it
  // stays held between their stores instead of being taken again for nearly each one.
  browser_options.cache_idle_hold = std::chrono::milliseconds(500);
  browser_options.session = views->session_;
  CrawlViews* owner = views.get();
  for (int i = 0; i < options.views; ++i) {
    auto view = std::make_unique<View>();
    view->browser = RecordingBrowser::Create(browser_options);
    if (!view->browser) {
      *reason = "the browser engine did not start";
      return nullptr;
    }
    view->browser->OnStoreFailed([owner](const StoreFailure& failure) {
      if (owner->on_store_failed_) {
        owner->on_store_failed_(failure);
      } else {
        std::fprintf(stderr, "%s\n", StoreFailureText(failure).c_str());
      }
    });
    view->window =
        ShowHidden(WEBKIT_WEB_VIEW(view->browser->widget()), options.width, options.height);
    view->loader = std::make_unique<ViewPageLoader>(*view->browser, options.timing);
    views->views_.push_back(std::move(view));
  }
  return views;
}

CrawlViews::~CrawlViews() {
  FinishStores();
  views_.clear();
}

crawl::PageLoader& CrawlViews::loader(size_t index) { return *views_.at(index)->loader; }

RecordingBrowser& CrawlViews::browser(size_t index) { return *views_.at(index)->browser; }

void CrawlViews::OnStoreFailed(std::function<void(const StoreFailure&)> handler) {
  on_store_failed_ = std::move(handler);
}

size_t CrawlViews::stores_done() const {
  return std::accumulate(views_.begin(), views_.end(), size_t{0}, [](size_t n, const auto& view) {
    return n + view->browser->stores_done();
  });
}

size_t CrawlViews::stores_failed() const {
  return std::accumulate(views_.begin(), views_.end(), size_t{0}, [](size_t n, const auto& view) {
    return n + view->browser->stores_failed();
  });
}

void CrawlViews::FinishStores() {
  // The pages under way end first, so that nothing new starts while the stores finish.
  for (const auto& view : views_) view->loader->Close();
  for (const auto& view : views_) view->browser->FinishStores();
}

std::unique_ptr<crawl::PageLoader> OpenPageLoader(RecordingBrowser& browser,
                                                  const VisitTiming& timing) {
  return std::make_unique<ViewPageLoader>(browser, timing);
}

}  // namespace lanzhou
