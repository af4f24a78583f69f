// The one place where lanzhou-crawl meets the browser engine: the crawl's views, opened and
// closed on the UI thread (the thread that runs the default GLib main context) at the request
// of the crawl's thread. Built from crawl_engine_views.cc when the build has the engine's crawl
// views (platform/browser/crawl_views.h), else from crawl_engine_none.cc.
#ifndef FRAME_CRAWL_ENGINE_H_
#define FRAME_CRAWL_ENGINE_H_

#include <memory>
#include <string>

#include "frame/crawl_run.h"

namespace lanzhou {

// A LoaderOpener. Never call it on the UI thread: it waits for that thread.
std::unique_ptr<LoaderSet> OpenEngineLoaders(int views, const std::string& cache_folder,
                                             std::string* reason);

}  // namespace lanzhou

#endif  // FRAME_CRAWL_ENGINE_H_
