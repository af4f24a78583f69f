// lanzhou-crawl's views: the engine's crawl views (platform/browser/crawl_views.h), opened,
// finished and closed on the UI thread.
#include <glib.h>

#include "frame/crawl_engine.h"
#include "platform/browser/crawl_views.h"
#include "platform/toolkit/context_call.h"

namespace lanzhou {
namespace {

class EngineLoaders : public LoaderSet {
 public:
  explicit EngineLoaders(std::unique_ptr<CrawlViews> views) : views_(std::move(views)) {}
  // Every store the views still had to make is written before the capture reads the cache.
  ~EngineLoaders() override {
    CallOnContext(g_main_context_default(), [this] {
      views_->FinishStores();
      views_.reset();
    });
  }

  std::vector<crawl::PageLoader*> loaders() override {
    std::vector<crawl::PageLoader*> list;
    for (size_t i = 0; i < views_->size(); ++i) list.push_back(&views_->loader(i));
    return list;
  }

 private:
  std::unique_ptr<CrawlViews> views_;
};

}  // namespace

std::unique_ptr<LoaderSet> OpenEngineLoaders(int views, const std::string& cache_folder,
                                             std::string* reason) {
  std::unique_ptr<CrawlViews> opened;
  CrawlViews::Options options;
  options.cache_folder = cache_folder;
  options.views = views;
  const bool ran =
      CallOnContext(g_main_context_default(), [&] { opened = CrawlViews::Open(options, reason); });
  if (!ran || opened == nullptr) {
    if (!ran) *reason = "the user-interface thread has ended";
    return nullptr;
  }
  return std::make_unique<EngineLoaders>(std::move(opened));
}

}  // namespace lanzhou
