// The engine objects behind one RecordingBrowser: its session (website data and web context,
// its own or shared), its view, the cache queue and the recorder. Internal to platform/browser.
#ifndef PLATFORM_BROWSER_BROWSER_ENGINE_H_
#define PLATFORM_BROWSER_BROWSER_ENGINE_H_

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "platform/browser/browser_session.h"
#include "platform/browser/cache_store_queue.h"
#include "platform/browser/recording_browser.h"
#include "platform/browser/resource_recorder.h"

namespace lanzhou {

struct RecordingBrowser::Engine {
  std::shared_ptr<BrowserSession> session;  // its website data, shared with other views or not
  WebKitWebContext* context = nullptr;      // the session's, a reference of ours
  WebKitWebView* view = nullptr;            // a reference of ours
  std::unique_ptr<CacheStoreQueue> queue;
  std::unique_ptr<ResourceRecorder> recorder;
  ~Engine();
};

// Connects every signal of the view that the RecordingBrowser turns into state and callbacks.
struct BrowserSignals {
  static void Connect(RecordingBrowser* browser, WebKitWebView* view);
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_BROWSER_ENGINE_H_
