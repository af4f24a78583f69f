#include "platform/browser/recording_browser.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/browser/browser_engine.h"
#include "platform/browser/browser_session.h"
#include "platform/browser/browser_texts.h"
#include "platform/browser/serve_until.h"
#include "platform/toolkit/context_call.h"
#include "platform/urlcache/cache_location.h"

namespace lanzhou {
namespace {

// When the view finishes, the responses that arrived whole wait for their bodies: those the
// engine kept come at once, one fetched again may need a while over a slow line (by default
// no longer than kCloseWait).
// The queue then writes what it holds: on a local disk a page's resources take well under a
// second. This leaves room for a slow disk and for another browser of the program that holds
// the cache while it writes its own (it lets go as soon as its queue is empty).
constexpr auto kQueueFinishWait = std::chrono::seconds(5);
// The failures the worker reported last are in the main loop already; one pass delivers them.
constexpr auto kDeliveryWait = std::chrono::seconds(1);

constexpr const char* kBodyNotInTime = "the view closed before the body was fetched again";
constexpr const char* kNotWrittenInTime = "the view closed before the response was written";
constexpr const char* kLoadCut = "the view closed before it was loaded whole";

}  // namespace

RecordingBrowser::Engine::~Engine() {
  recorder.reset();
  queue.reset();
  if (view) g_object_unref(view);
  if (context) g_object_unref(context);
  session.reset();  // after the view: its data folder goes with the last view
}

std::unique_ptr<RecordingBrowser> RecordingBrowser::Create(const Options& options) {
  std::unique_ptr<RecordingBrowser> browser(new RecordingBrowser());
  if (!browser->Start(options)) return nullptr;
  return browser;
}

bool RecordingBrowser::Start(const Options& options) {
  engine_ = std::make_unique<Engine>();
  refetch_wait_ = options.refetch_wait;
  // A view given no session gets one of its own, which goes with it.
  engine_->session = options.session;
  std::string reason;
  if (!engine_->session) engine_->session = BrowserSession::Create(&reason);
  if (!engine_->session) {
    std::fprintf(stderr, "browser: %s\n", reason.c_str());
    return false;
  }
  engine_->context = WEBKIT_WEB_CONTEXT(g_object_ref(engine_->session->context()));
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      "enable-page-cache", FALSE, nullptr);
  engine_->view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", engine_->context, "settings", settings, nullptr)));
  g_object_unref(settings);
  if (options.record) {
    std::weak_ptr<bool> alive = alive_;
    engine_->queue = std::make_unique<CacheStoreQueue>(
        options.cache_folder.empty() ? CacheLocation() : options.cache_folder,
        [posted = posted_](std::function<void()> task) {
          ++*posted;
          PostToContext(g_main_context_default(), [posted, task = std::move(task)] {
            task();
            --*posted;
          });
        },
        [this, alive](const StoreFailure& failure) {
          if (!alive.expired()) ReportFailure(failure);
        },
        options.lock_wait, options.cache_idle_hold);
  }
  engine_->recorder = std::make_unique<ResourceRecorder>(
      engine_->view, engine_->queue.get(),
      [this](const StoreFailure& failure) { ReportFailure(failure); }, [] {});
  BrowserSignals::Connect(this, engine_->view);
  return true;
}

RecordingBrowser::~RecordingBrowser() {
  if (engine_->view == nullptr) return;  // the engine never started
  FinishStores();
  alive_.reset();
  g_signal_handlers_disconnect_by_data(engine_->view, this);
}

GtkWidget* RecordingBrowser::widget() const { return GTK_WIDGET(engine_->view); }

void RecordingBrowser::Navigate(const std::string& address) {
  // Loading from now on, not only once the engine says it started, so that nobody sees the
  // view idle in between.
  page_loading_ = true;
  webkit_web_view_load_uri(engine_->view, address.c_str());
}

std::string RecordingBrowser::address() const {
  const char* uri = webkit_web_view_get_uri(engine_->view);
  return uri ? uri : "";
}

void RecordingBrowser::OnTitleChanged(std::function<void(const std::string&)> handler) {
  on_title_ = std::move(handler);
}

void RecordingBrowser::OnStatusTextChanged(std::function<void(const std::string&)> handler) {
  on_status_ = std::move(handler);
}

void RecordingBrowser::OnLoadStarted(std::function<void(const std::string&)> handler) {
  on_load_started_ = std::move(handler);
}

void RecordingBrowser::OnLoadFinished(std::function<void(const std::string&)> handler) {
  on_load_finished_ = std::move(handler);
}

void RecordingBrowser::OnStoreFailed(std::function<void(const StoreFailure&)> handler) {
  on_store_failed_ = std::move(handler);
}

std::string RecordingBrowser::cache_error() const {
  return engine_->queue ? engine_->queue->open_error() : "";
}

size_t RecordingBrowser::resources_loading() const {
  return engine_->recorder ? engine_->recorder->loading() : 0;
}

size_t RecordingBrowser::stores_pending() const {
  const size_t fetching = engine_->recorder ? engine_->recorder->fetching() : 0;
  return fetching + (engine_->queue ? engine_->queue->Pending() : 0);
}

size_t RecordingBrowser::stores_done() const {
  return engine_->queue ? engine_->queue->Stored() : 0;
}

size_t RecordingBrowser::stores_failed() const { return failures_reported_; }

void RecordingBrowser::FinishStores() {
  if (finished_) return;
  finished_ = true;
  using Clock = std::chrono::steady_clock;
  engine_->recorder->BeginClosing(kLoadCut);
  webkit_web_view_stop_loading(engine_->view);
  // The bodies, and the ends of the loads just stopped, come through the main loop.
  ServeMainLoopUntil(
      [&] { return engine_->recorder->fetching() == 0 && engine_->recorder->loading() == 0; },
      Clock::now() + refetch_wait_);
  engine_->recorder->AbandonFetches(kBodyNotInTime);
  engine_->recorder.reset();
  if (engine_->queue) {
    auto drained = std::make_shared<bool>(false);  // the task may outlive a wait that gave up
    engine_->queue->WhenIdle([drained] { *drained = true; });
    ServeMainLoopUntil([&] { return *drained; }, Clock::now() + kQueueFinishWait);
    engine_->queue->Abandon(kNotWrittenInTime);
    engine_->queue->Finish();
  }
  ServeMainLoopUntil([&] { return *posted_ == 0; }, Clock::now() + kDeliveryWait);
}

void RecordingBrowser::SetStatusText(std::string text) {
  if (text == status_text_) return;
  status_text_ = std::move(text);
  if (on_status_) on_status_(status_text_);
}

void RecordingBrowser::UpdateStatus() {
  SetStatusText(hovered_link_.empty() ? load_status_ : hovered_link_);
}

void RecordingBrowser::ReportFailure(const StoreFailure& failure) {
  ++failures_reported_;
  if (on_store_failed_) {
    on_store_failed_(failure);
  } else {
    std::fprintf(stderr, "%s\n", StoreFailureText(failure).c_str());
  }
}

}  // namespace lanzhou
