// Follows every resource a browser view loads, from the start of its load to its end, and
// hands each whole response to the cache queue: the body as the engine decoded it, or, when
// the engine kept none, the body of a second GET with the view's cookies. A load the engine
// cancelled after a successful answer of announced length (an image it could not decode) is
// fetched again the same way, so that what the server sends is stored whatever the engine
// made of it. Redirects of GET
// requests become redirect records. Responses the store policy leaves out are dropped here;
// a response that should be stored but cannot be is reported, never dropped in silence.
//
// UI thread only; the report callback runs on it.
#ifndef PLATFORM_BROWSER_RESOURCE_RECORDER_H_
#define PLATFORM_BROWSER_RESOURCE_RECORDER_H_

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/browser/cache_store_queue.h"
#include "platform/browser/engine_response.h"
#include "platform/browser/refetch.h"

namespace lanzhou {

class ResourceRecorder {
 public:
  // `queue` null: loads are followed (for the counts) but nothing is stored.
  ResourceRecorder(WebKitWebView* view, CacheStoreQueue* queue,
                   std::function<void(const StoreFailure&)> report, std::function<void()> changed);
  ~ResourceRecorder();  // stops following; bodies still being fetched are not stored
  ResourceRecorder(const ResourceRecorder&) = delete;
  ResourceRecorder& operator=(const ResourceRecorder&) = delete;

  // Starts following a resource (from the view's resource-load-started).
  void Track(WebKitWebResource* resource, WebKitURIRequest* request);

  // Resources whose load has not ended.
  size_t loading() const { return tracked_.size(); }
  // Whole responses whose body is still being fetched from the engine or the server, before
  // they reach the queue.
  size_t fetching() const { return fetching_.size(); }

  // For an owner whose view is closing: from now on, a load of a resource that would have been
  // stored (a GET of a web address) that fails, cut off by the closing view, is reported as a
  // failure with `reason`, and loads that start later are not followed.
  void BeginClosing(const std::string& reason);

  // Reports each response whose body is still being fetched as a failure with `reason`, and
  // each load still under way as BeginClosing says; their bodies will not be stored, nor will
  // any response's from now on. For an owner that is about to destroy the recorder and cannot
  // wait for those bodies any longer.
  void AbandonFetches(const std::string& reason);

  // The view's web process ended (it crashed or was killed): its loads under way will never
  // end. Each one whose response would have been stored is reported with `reason`, and all are
  // forgotten, so that loading() counts only what a new process loads. The recorder calls it
  // itself on the view's web-process-terminated.
  void ProcessEnded(const std::string& reason);

 private:
  // One resource between the start and the end of its load.
  struct Tracked {
    ResourceRecorder* owner;
    WebKitWebResource* resource;  // a reference of ours
    std::string method;           // of the request now under way (a redirect may change it)
    std::string referer;
    bool page = false;  // the view's main resource: a document opened as a page
    gulong handlers[3] = {0, 0, 0};
  };

  // A whole response on its way to the queue.
  struct Fetch {
    ResourceRecorder* owner;
    std::weak_ptr<bool> alive;
    std::string address;
    std::string method;
    std::string referer;
    ResponseHead head;
    bool page = false;
  };
  static void OnSentRequest(WebKitWebResource* resource, WebKitURIRequest* request,
                            WebKitURIResponse* redirected, gpointer data);
  static void OnFinished(WebKitWebResource* resource, gpointer data);
  static void OnFailed(WebKitWebResource* resource, GError* error, gpointer data);
  static void OnDataReady(GObject* source, GAsyncResult* result, gpointer data);
  static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  gpointer data);

  void Untrack(Tracked* tracked);
  void ReportCut(const Tracked& tracked);
  // The response of `tracked` on its way to the queue; null when there is none to store.
  std::unique_ptr<Fetch> StorableResponse(const Tracked& tracked);
  void Finished(Tracked* tracked);
  void Cancelled(Tracked* tracked);
  void GotEngineData(std::unique_ptr<Fetch> fetch, OwnedBody body);
  void FetchAgain(std::unique_ptr<Fetch> fetch);
  void Store(const Fetch& fetch, const ResponseHead& head, OwnedBody body);
  void FetchEnded(const std::string& address);

  WebKitWebView* view_;
  CacheStoreQueue* queue_;
  std::function<void(const StoreFailure&)> report_;
  std::function<void()> changed_;
  Refetcher refetcher_;
  std::set<Tracked*> tracked_;
  std::multiset<std::string> fetching_;  // the addresses of the fetches under way
  bool abandoned_ = false;
  bool closing_ = false;
  std::string cut_reason_;  // for the loads cut off while closing
  std::shared_ptr<bool> alive_;
  gulong terminated_handler_ = 0;
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_RESOURCE_RECORDER_H_
