// Fetches a resource a second time, with the cookies and user agent of a browser view, for the
// responses whose body the engine does not keep (fetch() and XMLHttpRequest answers, and any
// other whose data it no longer has when asked). Runs on the UI thread's main loop without
// blocking it.
#ifndef PLATFORM_BROWSER_REFETCH_H_
#define PLATFORM_BROWSER_REFETCH_H_

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/browser/cache_store_queue.h"
#include "platform/browser/engine_response.h"

namespace lanzhou {

struct RefetchResult {
  std::string error;  // empty when the server answered
  ResponseHead head;
  OwnedBody body;
};

class Refetcher {
 public:
  // Uses the cookies of `view`'s website data and its user agent. The view must outlive the
  // Refetcher.
  explicit Refetcher(WebKitWebView* view);
  ~Refetcher();  // cancels what is under way; its callbacks are not called
  Refetcher(const Refetcher&) = delete;
  Refetcher& operator=(const Refetcher&) = delete;

  // GETs `address` and calls `done` on the UI thread with the answer.
  void Fetch(const std::string& address, const std::string& referer,
             std::function<void(RefetchResult)> done);

 private:
  struct Request;
  static void CookiesReady(GObject* source, GAsyncResult* result, gpointer data);
  static void BodyReady(GObject* source, GAsyncResult* result, gpointer data);
  void Send(std::unique_ptr<Request> request, const std::string& cookie_header);

  WebKitWebView* view_;
  SoupSession* session_;
  GCancellable* cancellable_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_REFETCH_H_
