#include "platform/browser/replay_check.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/browser/browser_session.h"
#include "platform/browser/crawl_page_visit.h"
#include "platform/browser/hidden_view.h"
#include "platform/browser/recording_browser.h"
#include "platform/toolkit/context_call.h"

namespace lanzhou {
namespace {

using crawl::PageOpening;
using crawl::RequestSeen;

// How often a waiting Open looks at the stop request, and how long it waits beyond the page's
// time limit for a UI thread that does not answer.
constexpr auto kStopPoll = std::chrono::milliseconds(50);
constexpr auto kUiSlack = std::chrono::seconds(30);

// The requests of one visit; the handlers of a request hold it, so a request that ends after
// its visit writes into a list nobody reads any more.
using RequestList = std::shared_ptr<std::vector<RequestSeen>>;

struct RequestEnd {
  RequestList list;
  size_t index;
};

void RequestFinished(WebKitWebResource* resource, RequestEnd* end) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  RequestSeen& seen = (*end->list)[end->index];
  seen.status = status;
  seen.failed = status >= 400;
}

void RequestFailed(WebKitWebResource*, GError* error, RequestEnd* end) {
  // Cancelled: the page went on, or the visit stopped it; no failure of the copy.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
  (*end->list)[end->index].failed = true;
}

void Watch(WebKitWebResource* resource, const char* signal, GCallback handler,
           const RequestList& list, size_t index) {
  g_signal_connect_data(
      resource, signal, handler, new RequestEnd{list, index},
      [](gpointer end, GClosure*) { delete static_cast<RequestEnd*>(end); }, G_CONNECT_DEFAULT);
}

// A socket bound to a port of 127.0.0.1 that never listens: a connection to it is refused at
// once, which makes it the proxy that keeps the check off the live web.
int RefusingSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// The session of one check: an engine session of its own that keeps nothing beyond the check,
// with its refusing proxy.
// The views of a check share it (one set of engine processes, one visitor of the copy); it
// goes with the last of them, so the next check starts with a fresh one. UI thread only.
struct CheckSession {
  std::shared_ptr<BrowserSession> engine;
  int refusing_fd = -1;

  ~CheckSession() {
    engine.reset();
    if (refusing_fd >= 0) close(refusing_fd);
  }

  bool Start(std::string* reason) {
    // In memory: the check writes nothing, and leaves nothing to remove, on the disk.
    engine = BrowserSession::Create(reason, BrowserSession::Storage::kMemory);
    if (!engine) return false;
    // The engine's memory cache stays on (the session's own, empty at first and gone with it):
    // the style sheets and images that every page of a copy shares are loaded and decoded once
    // per view instead of once per page. A request that failed is never answered from it, so
    // each page that asks for what the copy lacks still shows it.
    WebKitWebContext* context = engine->context();
    int port = 0;
    refusing_fd = RefusingSocket(&port);
    if (refusing_fd < 0) {
      *reason = "no port for the refusing proxy";
      return false;
    }
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    const char* direct[] = {"127.0.0.1", "localhost", nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), direct);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings);
    webkit_network_proxy_settings_free(settings);
    return true;
  }

  // The session of the check under way, or a new one.
  static std::shared_ptr<CheckSession> Current(std::string* reason) {
    static std::weak_ptr<CheckSession> current;
    if (std::shared_ptr<CheckSession> session = current.lock()) return session;
    auto session = std::make_shared<CheckSession>();
    if (!session->Start(reason)) return nullptr;
    current = session;
    return session;
  }
};

// Where an Open waits for its page; the first answer set is the one it gets.
struct Waiter {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<PageOpening> opening;

  void Set(PageOpening page) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!opening) opening = std::move(page);
    ready.notify_all();
  }
  bool answered() {
    std::lock_guard<std::mutex> lock(mutex);
    return opening.has_value();
  }
};

// The view and its visit; touched on the UI thread only.
struct Ui {
  std::shared_ptr<CheckSession> session;
  GtkWidget* window = nullptr;
  std::unique_ptr<RecordingBrowser> browser;
  std::unique_ptr<PageVisit> visit;
  RequestList requests;
  std::shared_ptr<Waiter> waiter;  // the Open the visit answers

  ~Ui() {
    visit.reset();
    if (browser) g_signal_handlers_disconnect_by_data(browser->widget(), this);
    browser.reset();
    if (window) gtk_widget_destroy(window);
    session.reset();
  }

  static void Started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, Ui* ui) {
    if (!ui->requests) return;
    const char* uri = webkit_web_resource_get_uri(resource);
    ui->requests->push_back({uri ? uri : "", 0, false});
    const size_t index = ui->requests->size() - 1;
    Watch(resource, "finished", G_CALLBACK(RequestFinished), ui->requests, index);
    Watch(resource, "failed", G_CALLBACK(RequestFailed), ui->requests, index);
  }

  bool Start(std::string* reason) {
    session = CheckSession::Current(reason);
    if (!session) return false;
    RecordingBrowser::Options options;
    options.record = false;
    options.session = session->engine;
    browser = RecordingBrowser::Create(options);
    if (!browser) {
      *reason = "the browser engine did not start";
      return false;
    }
    WebKitWebView* view = WEBKIT_WEB_VIEW(browser->widget());
    g_signal_connect(view, "resource-load-started", G_CALLBACK(Started), this);
    window = ShowHidden(view, 1280, 900);
    return true;
  }

  void Visit(const std::string& address, std::chrono::milliseconds time_limit,
             std::shared_ptr<Waiter> for_open) {
    visit.reset();  // a page before, should it still be under way
    requests = std::make_shared<std::vector<RequestSeen>>();
    waiter = std::move(for_open);
    VisitTiming timing;
    timing.max_links = 0;  // the check follows no links
    visit = std::make_unique<PageVisit>(
        *browser, address, time_limit, timing,
        [this, list = requests, answer = waiter](crawl::PageResult page) {
          PageOpening opening;
          const bool shown = page.outcome == crawl::PageOutcome::kLoaded ||
                             (page.outcome == crawl::PageOutcome::kTimedOut && page.status != 0);
          opening.opened = shown;
          if (!shown) opening.error = page.error.empty() ? "not shown" : page.error;
          opening.requests = *list;
          if (requests == list) requests.reset();  // later requests belong to no visit
          answer->Set(std::move(opening));
        });
  }

  void Cancel(const std::shared_ptr<Waiter>& of) {
    if (visit && waiter == of) visit->Cancel();
  }
};

PageOpening NotOpened(std::string error) {
  PageOpening opening;
  opening.error = std::move(error);
  return opening;
}

class ReplayPageOpener : public crawl::PageOpener {
 public:
  explicit ReplayPageOpener(std::shared_ptr<Ui> ui) : ui_(std::move(ui)) {}
  ~ReplayPageOpener() override {
    // The view goes on the UI thread; should that thread have ended, with the process.
    std::shared_ptr<Ui> ui = std::move(ui_);
    if (!CallOnContext(g_main_context_default(), [&ui] { ui.reset(); })) {
      static_cast<void>(new std::shared_ptr<Ui>(std::move(ui)));
    }
  }

  PageOpening Open(const std::string& address, std::chrono::milliseconds time_limit,
                   const std::atomic<bool>& stop) override {
    auto waiter = std::make_shared<Waiter>();
    std::weak_ptr<Ui> weak = ui_;
    PostToContext(g_main_context_default(), [weak, waiter, address, time_limit] {
      std::shared_ptr<Ui> ui = weak.lock();
      if (!ui) return waiter->Set(NotOpened("the view is closed"));
      if (waiter->answered()) return;  // given up before it began
      ui->Visit(address, time_limit, waiter);
    });
    const auto deadline = std::chrono::steady_clock::now() + time_limit + kUiSlack;
    std::unique_lock<std::mutex> lock(waiter->mutex);
    while (!waiter->opening) {
      if (stop || std::chrono::steady_clock::now() >= deadline) {
        waiter->opening = NotOpened(stop ? "stopped" : "the browser view did not answer");
        PostToContext(g_main_context_default(), [weak, waiter] {
          if (std::shared_ptr<Ui> ui = weak.lock()) ui->Cancel(waiter);
        });
        break;
      }
      waiter->ready.wait_for(lock, kStopPoll);
    }
    return std::move(*waiter->opening);
  }

 private:
  std::shared_ptr<Ui> ui_;
};

}  // namespace

std::unique_ptr<crawl::PageOpener> OpenReplayPageOpener(std::string* reason) {
  std::shared_ptr<Ui> ui;
  std::string why;
  const bool ran = CallOnContext(g_main_context_default(), [&] {
    auto made = std::make_shared<Ui>();
    if (made->Start(&why)) ui = std::move(made);
  });
  if (!ran) why = "the user-interface thread has ended";
  if (!ui) {
    // A view that could not start goes where it was made.
    if (reason) *reason = why;
    return nullptr;
  }
  return std::make_unique<ReplayPageOpener>(std::move(ui));
}

}  // namespace lanzhou
