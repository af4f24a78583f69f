/*
 * Fetches a response again through a libsoup session of its own. Fetch asks the view's cookie
 * manager for the address's cookies, CookiesReady turns them into a Cookie header and hands the
 * request to Send, Send adds the user agent and referer and starts the GET, and BodyReady turns
 * the answer into a RefetchResult for `done`. Each Request travels on the heap as the async calls'
 * user data, owned by whichever callback receives it. The shared alive_ flag lets callbacks that
 * come after destruction free their results and return without calling `done`.
 */
#include "platform/browser/refetch.h"

#include <utility>

#include "platform/browser/refetch_timeout.h"

namespace lanzhou {

// One fetch in flight; its weak `alive` is checked before `owner` is touched, since the owner may
// be gone by then.
struct Refetcher::Request {
  Refetcher* owner;
  std::weak_ptr<bool> alive;  // gone once the owner is destroyed
  std::string address;
  std::string referer;
  std::function<void(RefetchResult)> done;
  SoupMessage* message = nullptr;
  ~Request() {
    if (message) g_object_unref(message);
  }
};

// A server silent for kRefetchTimeout (30 s) fails the fetch; idle connections close after 30 s.
Refetcher::Refetcher(WebKitWebView* view)
    : view_(view),
      session_(soup_session_new_with_options("timeout", static_cast<guint>(kRefetchTimeout.count()),
                                             "idle-timeout", 30, nullptr)),
      cancellable_(g_cancellable_new()),
      alive_(std::make_shared<bool>(true)) {}

// The flag goes first, so callbacks that the cancel makes finish later find it expired.
Refetcher::~Refetcher() {
  alive_.reset();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_object_unref(session_);
}

void Refetcher::Fetch(const std::string& address, const std::string& referer,
                      std::function<void(RefetchResult)> done) {
  auto* request = new Request{this, alive_, address, referer, std::move(done)};
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view_);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
  webkit_cookie_manager_get_cookies(cookies, address.c_str(), cancellable_, CookiesReady, request);
}

// Takes ownership of the Request whether or not the owner still lives.
void Refetcher::CookiesReady(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GList* list =
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
  if (request->alive.expired()) {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    return;
  }
  GSList* slist = nullptr;
  // The GSList borrows the cookies, so the list frees only its links, and the cookies go with
  // `list` after the header is built.
  for (GList* l = list; l; l = l->next) slist = g_slist_append(slist, l->data);
  char* header = slist ? soup_cookies_to_cookie_header(slist) : nullptr;
  const std::string cookie_header = header ? header : "";
  g_free(header);
  g_slist_free(slist);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  Refetcher* owner = request->owner;
  owner->Send(std::move(request), cookie_header);
}

void Refetcher::Send(std::unique_ptr<Request> request, const std::string& cookie_header) {
  request->message = soup_message_new("GET", request->address.c_str());
  // An address libsoup cannot parse fails at once, with `done` called from inside CookiesReady.
  if (!request->message) {
    RefetchResult failed;
    failed.error = "the address cannot be fetched again";
    request->done(std::move(failed));
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(request->message);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  soup_message_headers_replace(headers, "User-Agent", webkit_settings_get_user_agent(settings));
  if (!cookie_header.empty())
    soup_message_headers_replace(headers, "Cookie", cookie_header.c_str());
  if (!request->referer.empty()) {
    soup_message_headers_replace(headers, "Referer", request->referer.c_str());
  }
  // Read before `release()`, since the order in which the call's arguments are evaluated is
  // unspecified.
  SoupMessage* message = request->message;
  soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, cancellable_, BodyReady,
                                   request.release());
}

void Refetcher::BodyReady(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (request->alive.expired()) {
    if (bytes) g_bytes_unref(bytes);
    if (error) g_error_free(error);
    return;
  }
  RefetchResult answer;
  // A non-null body means the server answered, whatever the status; the status goes into `head`
  // for the caller to judge.
  if (!bytes) {
    answer.error = error ? error->message : "no answer";
    if (error) g_error_free(error);
    request->done(std::move(answer));
    return;
  }
  answer.head = ReadResponseHead(static_cast<int>(soup_message_get_status(request->message)),
                                 soup_message_get_response_headers(request->message));
  gsize size = 0;
  const void* bytes_data = g_bytes_get_data(bytes, &size);
  // The view points into the GBytes, which `keeper` holds until the last copy of the body is gone.
  answer.body.bytes = std::string_view(static_cast<const char*>(bytes_data), size);
  answer.body.keeper = std::shared_ptr<const void>(
      bytes, [](const void* b) { g_bytes_unref(static_cast<GBytes*>(const_cast<void*>(b))); });
  request->done(std::move(answer));
}

}  // namespace lanzhou
