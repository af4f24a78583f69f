#include "platform/browser/resource_recorder.h"

#include <limits>
#include <utility>

#include "platform/browser/store_policy.h"

namespace lanzhou {

namespace {

std::string RequestHeader(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

ResponseFacts FactsOf(const std::string& address, const std::string& method,
                      const ResponseHead& head, uint64_t body_size) {
  return {address, method, head.status, head.announced_length, head.encoded, body_size};
}

// The largest announced body of a load the engine cancelled that is fetched again.
constexpr uint64_t kCancelledRefetchLimit = uint64_t{64} << 20;

// The engine hands over an empty buffer as one NUL byte, and the same when it kept no copy
// of a body (it keeps none for fetch() and XMLHttpRequest).
bool EngineKeptNoBody(std::string_view body, const ResponseHead& head) {
  const bool looks_empty = body.empty() || (body.size() == 1 && body[0] == '\0');
  return looks_empty && head.announced_length != uint64_t{0} &&
         !(head.announced_length == uint64_t{1} && !head.encoded);
}

constexpr const char* kProcessEnded = "the page's web process ended before it was loaded whole";

}  // namespace

ResourceRecorder::ResourceRecorder(WebKitWebView* view, CacheStoreQueue* queue,
                                   std::function<void(const StoreFailure&)> report,
                                   std::function<void()> changed)
    : view_(view),
      queue_(queue),
      report_(std::move(report)),
      changed_(std::move(changed)),
      refetcher_(view),
      alive_(std::make_shared<bool>(true)) {
  terminated_handler_ =
      g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
}

ResourceRecorder::~ResourceRecorder() {
  g_signal_handler_disconnect(view_, terminated_handler_);
  alive_.reset();
  while (!tracked_.empty()) Untrack(*tracked_.begin());
}

void ResourceRecorder::Track(WebKitWebResource* resource, WebKitURIRequest* request) {
  if (closing_) return;
  auto* tracked = new Tracked{
      this, WEBKIT_WEB_RESOURCE(g_object_ref(resource)),
      webkit_uri_request_get_http_method(request) ? webkit_uri_request_get_http_method(request)
                                                  : "GET",
      RequestHeader(request, "Referer"), webkit_web_view_get_main_resource(view_) == resource};
  tracked->handlers[0] =
      g_signal_connect(resource, "sent-request", G_CALLBACK(OnSentRequest), tracked);
  tracked->handlers[1] = g_signal_connect(resource, "finished", G_CALLBACK(OnFinished), tracked);
  tracked->handlers[2] = g_signal_connect(resource, "failed", G_CALLBACK(OnFailed), tracked);
  tracked_.insert(tracked);
  changed_();
}

void ResourceRecorder::Untrack(Tracked* tracked) {
  for (gulong id : tracked->handlers) g_signal_handler_disconnect(tracked->resource, id);
  g_object_unref(tracked->resource);
  tracked_.erase(tracked);
  delete tracked;
}

void ResourceRecorder::OnSentRequest(WebKitWebResource*, WebKitURIRequest* request,
                                     WebKitURIResponse* redirected, gpointer data) {
  auto* tracked = static_cast<Tracked*>(data);
  if (redirected) {
    const char* from = webkit_uri_response_get_uri(redirected);
    const char* to = webkit_uri_request_get_uri(request);
    ResourceRecorder* owner = tracked->owner;
    if (owner->queue_ && from && ShouldRecordRedirect(from, tracked->method)) {
      owner->queue_->AddRedirect(from, to ? to : "");
    }
  }
  const char* method = webkit_uri_request_get_http_method(request);
  if (method) tracked->method = method;
}

void ResourceRecorder::OnFailed(WebKitWebResource*, GError* error, gpointer data) {
  // A cancelled or broken load: what arrived is not the whole resource. One the closing view
  // cut off is reported, since the user did not leave it. One the engine cancelled may have
  // come whole from the server all the same (the engine stops loading an image it cannot
  // decode), so its body is fetched again.
  auto* tracked = static_cast<Tracked*>(data);
  ResourceRecorder* owner = tracked->owner;
  if (owner->closing_) {
    owner->ReportCut(*tracked);
  } else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    owner->Cancelled(tracked);
  }
  owner->Untrack(tracked);
  owner->changed_();
}

void ResourceRecorder::OnFinished(WebKitWebResource*, gpointer data) {
  auto* tracked = static_cast<Tracked*>(data);
  ResourceRecorder* owner = tracked->owner;
  owner->Finished(tracked);
  owner->Untrack(tracked);
  owner->changed_();
}

std::unique_ptr<ResourceRecorder::Fetch> ResourceRecorder::StorableResponse(
    const Tracked& tracked) {
  if (!queue_ || abandoned_) return nullptr;
  WebKitURIResponse* response = webkit_web_resource_get_response(tracked.resource);
  if (!response) return nullptr;
  const char* uri = webkit_uri_response_get_uri(response);
  const bool page = tracked.page || webkit_web_view_get_main_resource(view_) == tracked.resource;
  auto fetch = std::make_unique<Fetch>(
      Fetch{this, alive_, uri ? uri : "", tracked.method, tracked.referer,
            ReadResponseHead(static_cast<int>(webkit_uri_response_get_status_code(response)),
                             webkit_uri_response_get_http_headers(response)),
            page});
  // Everything but the body decides first, so that no body is fetched for nothing.
  const auto unknown_size = std::numeric_limits<uint64_t>::max();
  if (DecideStore(FactsOf(fetch->address, fetch->method, fetch->head, unknown_size)) !=
      StoreDecision::kStore) {
    return nullptr;
  }
  return fetch;
}

void ResourceRecorder::Finished(Tracked* tracked) {
  std::unique_ptr<Fetch> fetch = StorableResponse(*tracked);
  if (!fetch) return;
  fetching_.insert(fetch->address);
  webkit_web_resource_get_data(tracked->resource, nullptr, OnDataReady, fetch.release());
}

void ResourceRecorder::Cancelled(Tracked* tracked) {
  std::unique_ptr<Fetch> fetch = StorableResponse(*tracked);
  // Only a body of announced length is fetched again, and so held whole: one without an end
  // (a stream the user left) would never be done.
  if (!fetch || !fetch->head.announced_length ||
      *fetch->head.announced_length > kCancelledRefetchLimit) {
    return;
  }
  fetching_.insert(fetch->address);
  FetchAgain(std::move(fetch));
}

void ResourceRecorder::OnDataReady(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
  gsize size = 0;
  guchar* bytes =
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, nullptr);
  OwnedBody body;
  body.keeper =
      std::shared_ptr<const void>(bytes, [](const void* b) { g_free(const_cast<void*>(b)); });
  body.bytes = std::string_view(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  if (fetch->alive.expired() || fetch->owner->abandoned_) return;
  fetch->owner->GotEngineData(std::move(fetch), std::move(body));
}

void ResourceRecorder::GotEngineData(std::unique_ptr<Fetch> fetch, OwnedBody body) {
  const StoreDecision decision =
      DecideStore(FactsOf(fetch->address, fetch->method, fetch->head, body.bytes.size()));
  if (EngineKeptNoBody(body.bytes, fetch->head) || decision == StoreDecision::kPartial) {
    FetchAgain(std::move(fetch));
    return;
  }
  if (body.bytes.size() == 1 && body.bytes[0] == '\0' && fetch->head.announced_length == 0u) {
    body.bytes = {};
  }
  Store(*fetch, fetch->head, std::move(body));
  FetchEnded(fetch->address);
}

void ResourceRecorder::FetchAgain(std::unique_ptr<Fetch> fetch) {
  const std::string address = fetch->address;
  const std::string referer = fetch->referer;
  std::shared_ptr<Fetch> pending(std::move(fetch));
  refetcher_.Fetch(address, referer, [pending](RefetchResult answer) {
    const Fetch* fetch = pending.get();
    ResourceRecorder* owner = fetch->owner;
    if (owner->abandoned_) return;  // reported when it was abandoned
    if (!answer.error.empty()) {
      owner->report_({fetch->address, "the body could not be fetched: " + answer.error});
    } else if (DecideStore(FactsOf(fetch->address, "GET", answer.head, answer.body.bytes.size())) !=
               StoreDecision::kStore) {
      owner->report_({fetch->address, "the body could not be fetched: the server answered " +
                                          answer.head.cached.status_line});
    } else {
      // The headers are the ones the page was given; the body is the one fetched now.
      owner->Store(*fetch, fetch->head, std::move(answer.body));
    }
    owner->FetchEnded(fetch->address);
  });
}

void ResourceRecorder::Store(const Fetch& fetch, const ResponseHead& head, OwnedBody body) {
  CachedResponse cached = head.cached;
  cached.page = fetch.page;
  queue_->AddUrl(fetch.address, std::move(cached), std::move(body));
}

void ResourceRecorder::FetchEnded(const std::string& address) {
  fetching_.erase(fetching_.find(address));
  changed_();
}

void ResourceRecorder::BeginClosing(const std::string& reason) {
  closing_ = true;
  cut_reason_ = reason;
}

// Reports a load cut off by the closing view, when its response would have been stored: a GET
// of a web address whose answer, as far as it came, is a whole successful one.
void ResourceRecorder::ReportCut(const Tracked& tracked) {
  if (!queue_ || abandoned_) return;
  const char* uri = webkit_web_resource_get_uri(tracked.resource);
  const std::string address = uri ? uri : "";
  if (!IsWebGet(address, tracked.method)) return;
  WebKitURIResponse* response = webkit_web_resource_get_response(tracked.resource);
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  if (status != 0) {
    const ResponseHead head =
        ReadResponseHead(status, webkit_uri_response_get_http_headers(response));
    const auto unknown_size = std::numeric_limits<uint64_t>::max();
    if (DecideStore(FactsOf(address, tracked.method, head, unknown_size)) != StoreDecision::kStore)
      return;
  }
  report_({address, cut_reason_});
}

void ResourceRecorder::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                           gpointer data) {
  static_cast<ResourceRecorder*>(data)->ProcessEnded(kProcessEnded);
}

void ResourceRecorder::ProcessEnded(const std::string& reason) {
  const std::string cut_reason = cut_reason_;
  cut_reason_ = reason;
  for (Tracked* tracked : tracked_) ReportCut(*tracked);
  cut_reason_ = cut_reason;
  while (!tracked_.empty()) Untrack(*tracked_.begin());
  changed_();
}

void ResourceRecorder::AbandonFetches(const std::string& reason) {
  // Loads still under way are cut off here; answers that still come are dropped: their
  // responses are reported here, once.
  if (closing_) {
    for (Tracked* tracked : tracked_) ReportCut(*tracked);
  }
  abandoned_ = true;
  std::multiset<std::string> abandoned;
  abandoned.swap(fetching_);
  for (const std::string& address : abandoned) report_({address, reason});
  while (!tracked_.empty()) Untrack(*tracked_.begin());
  changed_();
}

}  // namespace lanzhou
