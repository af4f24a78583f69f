#include "platform/browser/crawl_page_visit.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/browser/crawl_retry_after.h"
#include "platform/browser/crawl_scripts.h"

namespace lanzhou {
namespace {

constexpr guint kTickMillis = 50;
// How many times the first step of the scrolling may begin while the network goes quiet.
constexpr int kMaxFirstStepStarts = 4;

int StatusOf(WebKitURIResponse* response) {
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

int MainStatus(WebKitWebView* view) {
  WebKitWebResource* main = webkit_web_view_get_main_resource(view);
  return main ? StatusOf(webkit_web_resource_get_response(main)) : 0;
}

int RetryAfterOf(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
  return value ? RetryAfterSeconds(value, std::time(nullptr)) : -1;
}

std::string TlsErrorText(GTlsCertificateFlags errors) {
  if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) return "TLS: certificate not trusted";
  if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) return "TLS: certificate for another host";
  if (errors & G_TLS_CERTIFICATE_EXPIRED) return "TLS: certificate expired";
  if (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED) return "TLS: certificate not yet valid";
  if (errors & G_TLS_CERTIFICATE_REVOKED) return "TLS: certificate revoked";
  return "TLS: certificate refused";
}

// The strings of a script's array, at most `max` of them.
std::vector<std::string> StringsOf(JSCValue* value, size_t max) {
  std::vector<std::string> out;
  if (value == nullptr || !jsc_value_is_array(value)) return out;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const int count = jsc_value_to_int32(length);
  g_object_unref(length);
  for (int i = 0; i < count && out.size() < max; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
    if (jsc_value_is_string(item)) {
      char* text = jsc_value_to_string(item);
      out.emplace_back(text);
      g_free(text);
    }
    g_object_unref(item);
  }
  return out;
}

// The numbers of a script's array; empty when it is none.
std::vector<double> NumbersOf(JSCValue* value) {
  std::vector<double> out;
  if (value == nullptr || !jsc_value_is_array(value)) return out;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const int count = jsc_value_to_int32(length);
  g_object_unref(length);
  for (int i = 0; i < count && i < 8; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
    out.push_back(jsc_value_is_number(item) ? jsc_value_to_double(item) : 0);
    g_object_unref(item);
  }
  return out;
}

GVariant* ScriptArguments(std::initializer_list<std::pair<const char*, GVariant*>> values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : values) g_variant_builder_add(&builder, "{sv}", name, value);
  return g_variant_builder_end(&builder);
}

// The body of page_behaviours.js is that of an async function; the engine calls a plain one.
const std::string& BehavioursCall() {
  static const std::string call =
      std::string("return (async () => {\n") + kPageBehavioursScript + "\n})();";
  return call;
}

}  // namespace

// A script's answer on its way back to the visit that asked, unless the visit is gone.
struct PageVisit::ScriptCall {
  std::weak_ptr<bool> alive;
  PageVisit* visit;
  int generation;
  void (PageVisit::*then)(JSCValue*);

  static void Answered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    // A script that threw or was cancelled answers nothing; the visit goes on without it.
    if (!call->alive.expired() && call->generation == call->visit->generation_) {
      (call->visit->*call->then)(value);
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
  }
};

// The view's signals, as far as the visit follows them.
struct PageVisit::Signals {
  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, PageVisit* visit) {
    if (event == WEBKIT_LOAD_STARTED) {
      // Ours, or a new document the page went on to (a script or a refresh sending it on):
      // the visit waits for that one instead.
      if (visit->started_ && visit->phase_ != Phase::kCollecting) ++visit->generation_;
      visit->started_ = true;
      visit->committed_ = false;
      if (visit->phase_ != Phase::kCollecting) visit->Enter(Phase::kLoading);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      visit->committed_ = visit->started_;
    } else if (event == WEBKIT_LOAD_FINISHED && visit->started_ &&
               visit->phase_ == Phase::kLoading) {
      const int status = MainStatus(visit->view_);
      if (status >= 200 && status <= 299) {
        visit->Enter(Phase::kSettling);
      } else if (visit->committed_) {
        visit->Fail(status, HttpStatusError(status));  // shown but never recorded
      }
    }
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error,
                             PageVisit* visit) {
    // Cancelled: another navigation took over (or ours was stopped); interrupted: the visit
    // itself turned the document down and has ended already.
    const bool replaced =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (visit->started_ && !replaced) visit->Fail(0, error->message);
    return FALSE;
  }

  static gboolean TlsFailed(WebKitWebView*, const char*, GTlsCertificate*,
                            GTlsCertificateFlags errors, PageVisit* visit) {
    visit->Fail(0, TlsErrorText(errors));
    return FALSE;
  }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, PageVisit* visit) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    const int status = StatusOf(response);
    const char* uri = webkit_uri_response_get_uri(response);
    if (uri) visit->result_.final_address = uri;  // after redirects
    if (status >= 400) {
      webkit_policy_decision_ignore(decision);
      const bool busy = status == 429 || status == 503;
      visit->Fail(status, HttpStatusError(status), busy ? RetryAfterOf(response) : -1);
      return TRUE;
    }
    if (!webkit_response_policy_decision_is_mime_type_supported(answer)) {
      // The engine would save it as a download; the crawl opens pages only.
      webkit_policy_decision_ignore(decision);
      const char* type_name = webkit_uri_response_get_mime_type(response);
      visit->Fail(status, std::string("not a page: ") + (type_name ? type_name : "unknown type"));
      return TRUE;
    }
    return FALSE;
  }

  // One end of one request of this visit: `finished` or `failed`, whichever comes.
  struct RequestEnd {
    std::weak_ptr<bool> alive;
    PageVisit* visit;
    unsigned serial;
  };

  static void RequestStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                             PageVisit* visit) {
    const unsigned serial = ++visit->requests_started_;
    Watch(resource, "finished", G_CALLBACK(RequestFinished), visit, serial);
    Watch(resource, "failed", G_CALLBACK(RequestFailed), visit, serial);
    visit->RequestStarted(serial);
  }

  static void Watch(WebKitWebResource* resource, const char* signal, GCallback handler,
                    PageVisit* visit, unsigned serial) {
    g_signal_connect_data(
        resource, signal, handler, new RequestEnd{visit->alive_, visit, serial},
        [](gpointer end, GClosure*) { delete static_cast<RequestEnd*>(end); }, G_CONNECT_DEFAULT);
  }

  static void RequestFinished(WebKitWebResource* resource, RequestEnd* end) {
    RequestEnded(resource, end);
  }

  static void RequestFailed(WebKitWebResource* resource, GError*, RequestEnd* end) {
    RequestEnded(resource, end);
  }

  static void RequestEnded(WebKitWebResource* resource, RequestEnd* end) {
    const bool counts = !end->alive.expired();
    PageVisit* visit = end->visit;
    const unsigned serial = end->serial;
    // Both handlers go (freeing both ends once this emission is over): a request ends once.
    for (auto handler : {G_CALLBACK(RequestFinished), G_CALLBACK(RequestFailed)}) {
      g_signal_handlers_disconnect_matched(resource, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(handler), nullptr);
    }
    if (counts) visit->RequestEnded(serial);
  }

  static gboolean Tick(gpointer data) {
    static_cast<PageVisit*>(data)->Tick();
    return G_SOURCE_CONTINUE;
  }

  static gboolean QuietDue(gpointer data) {
    auto* visit = static_cast<PageVisit*>(data);
    visit->quiet_timer_ = 0;
    visit->CheckQuiet();
    return G_SOURCE_REMOVE;
  }
};

PageVisit::PageVisit(RecordingBrowser& browser, const std::string& address,
                     std::chrono::milliseconds time_limit, const VisitTiming& timing, Done done)
    : browser_(browser),
      view_(WEBKIT_WEB_VIEW(browser.widget())),
      timing_(timing),
      done_(std::move(done)),
      deadline_(Clock::now() + time_limit),
      phase_start_(Clock::now()),
      behaviours_start_(Clock::now()),
      last_request_event_(Clock::now()),
      cancellable_(g_cancellable_new()) {
  result_.final_address = address;
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::LoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(Signals::TlsFailed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::DecidePolicy), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(Signals::RequestStarted), this);
  timer_ = g_timeout_add(kTickMillis, Signals::Tick, this);
  browser_.Navigate(address);
}

PageVisit::~PageVisit() {
  if (phase_ != Phase::kDone) Cancel();
  alive_.reset();
  g_object_unref(cancellable_);
}

void PageVisit::Cancel() {
  if (phase_ == Phase::kDone) return;
  webkit_web_view_stop_loading(view_);
  Finish(crawl::PageOutcome::kCancelled);
}

void PageVisit::Release() { Finish(crawl::PageOutcome::kCancelled); }

void PageVisit::Enter(Phase phase) {
  phase_ = phase;
  phase_start_ = Clock::now();
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  quiet_timer_ = 0;
  switch (phase) {
    case Phase::kSettling:
      quiet_from_ = 0;  // every request of the visit: the next page's load would cut it off
      BeginBehaviours();
      return CheckQuiet();
    case Phase::kSettlingAgain:
      quiet_from_ = 0;
      return CheckQuiet();
    case Phase::kStepSettling:
      return CheckQuiet();
    case Phase::kScrolling:
      return ScrollStep();
    case Phase::kExtras:
      return RunExtras();
    case Phase::kCollecting:
      return Collect();
    case Phase::kLoading:
    case Phase::kDone:
      return;
  }
}

bool PageVisit::Settling() const {
  return phase_ == Phase::kSettling || phase_ == Phase::kStepSettling ||
         phase_ == Phase::kSettlingAgain;
}

void PageVisit::RequestStarted(unsigned serial) {
  last_request_event_ = Clock::now();
  requests_running_.insert(serial);
}

void PageVisit::RequestEnded(unsigned serial) {
  last_request_event_ = Clock::now();
  requests_running_.erase(serial);
  if (phase_ == Phase::kSettling && requests_running_.empty()) RestartFirstStep();
  CheckQuiet();
}

// Moves on once the network is quiet; otherwise looks again when it may be (a request that
// ends looks again itself).
void PageVisit::CheckQuiet() {
  if (!Settling() || browser_.page_loading()) return;
  if (requests_running_.lower_bound(quiet_from_) != requests_running_.end()) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(last_request_event_ +
                                                                 timing_.quiet - Clock::now());
  if (wait.count() <= 0) return Settled();
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  quiet_timer_ = g_timeout_add(static_cast<guint>(wait.count()), Signals::QuietDue, this);
}

void PageVisit::Settled() {
  switch (phase_) {
    case Phase::kSettling:
      // The first step began while the network went quiet; its answer is taken now, or when
      // it comes.
      phase_ = Phase::kScrolling;
      phase_start_ = Clock::now();
      if (first_step_ == FirstStep::kAnswered) return TakeFirstStep();
      if (first_step_ == FirstStep::kRunning) return;  // its answer is on its way
      first_step_ = FirstStep::kNone;                  // the wait for quiet reached its limit first
      return ScrollStep();
    case Phase::kStepSettling:
      return Enter(Phase::kScrolling);
    case Phase::kSettlingAgain:
      return Enter(Phase::kCollecting);
    default:
      return;
  }
}

void PageVisit::Tick() {
  const auto now = Clock::now();
  if (phase_ == Phase::kCollecting) {
    if (timed_out_ && now >= collect_deadline_) {
      // A trivial script got no answer: the page's process is stuck (a script that never
      // returns). A new one takes the view's next page.
      webkit_web_view_terminate_web_process(view_);
      return Finish(crawl::PageOutcome::kTimedOut);
    }
    if (!timed_out_ && now >= deadline_) {
      timed_out_ = true;  // the links are on their way: a short grace for them
      collect_deadline_ = now + timing_.collect_grace;
    }
    return;
  }
  if (now >= deadline_) return TimeUp();
  if (!Settling()) return;
  const auto limit =
      phase_ == Phase::kStepSettling ? timing_.step_settle_limit : timing_.settle_limit;
  if (now - phase_start_ >= limit) return Settled();
  CheckQuiet();
}

void PageVisit::TimeUp() {
  timed_out_ = true;
  collect_deadline_ = Clock::now() + timing_.collect_grace;
  g_cancellable_cancel(cancellable_);  // the behaviours, if they are running
  g_object_unref(cancellable_);
  cancellable_ = g_cancellable_new();
  ++generation_;
  // Links come only from a document of this visit, never from the page shown before it.
  if (!committed_) return Finish(crawl::PageOutcome::kTimedOut);
  Enter(Phase::kCollecting);
}

void PageVisit::CallScript(const std::string& body, GVariant* arguments,
                           void (PageVisit::*then)(JSCValue*)) {
  g_variant_ref_sink(arguments);
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), arguments, kCrawlScriptWorld,
      "lanzhou-crawl", cancellable_, ScriptCall::Answered,
      new ScriptCall{alive_, this, generation_, then});
  g_variant_unref(arguments);
}

// What is left of the time the behaviours may take, within the visit's own.
std::chrono::milliseconds PageVisit::BehaviourBudget() const {
  const auto now = Clock::now();
  const auto left =
      std::min<Clock::duration>(deadline_ - now, behaviours_start_ + timing_.behaviour_limit - now);
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

// The behaviours begin as the load ends: the first step of the scrolling (the <details> opened,
// two renderings of the page, its height measured) runs while the network goes quiet, instead
// of after it, from the moment no request is running. Its measure holds only when the network
// stayed quiet (no request started or ended since it began); otherwise the step is taken again
// once it is quiet.
void PageVisit::BeginBehaviours() {
  behaviours_start_ = Clock::now();
  behaviours_from_ = requests_started_ + 1;
  scroll_steps_ = 0;
  scroll_y_ = 0;
  scroll_height_ = -1;
  first_step_ = FirstStep::kWaiting;
  first_step_starts_ = 0;
  if (requests_running_.empty()) StartFirstStep();
}

// The network is idle again during the wait for quiet: a first step that began before this
// request ended measured a page that may change with its answer, so a new one begins (a few
// times at most: a page that keeps asking gets its step after the quiet, as before).
void PageVisit::RestartFirstStep() {
  if (first_step_ == FirstStep::kNone) return;
  if (first_step_ != FirstStep::kWaiting) {
    if (first_step_starts_ >= kMaxFirstStepStarts) return;
    ++generation_;  // the answer of the step before is stale
    --scroll_steps_;
  }
  StartFirstStep();
}

void PageVisit::StartFirstStep() {
  ++first_step_starts_;
  ++scroll_steps_;
  first_step_ = FirstStep::kRunning;
  first_step_answer_.clear();
  first_step_start_ = Clock::now();
  first_step_quiet_ = requests_running_.empty();
  CallStep();
}

void PageVisit::TakeFirstStep() {
  first_step_ = FirstStep::kNone;
  const bool holds = first_step_quiet_ && last_request_event_ < first_step_start_;
  if (!holds) return ScrollStep();
  TakeStep(first_step_answer_);
}

void PageVisit::ScrollStep() {
  const auto budget = BehaviourBudget();
  if (scroll_steps_ >= timing_.max_scroll_steps || budget.count() <= 0) {
    return Enter(Phase::kExtras);
  }
  ++scroll_steps_;
  quiet_from_ = requests_started_ + 1;  // the requests of this step, for the wait after it
  CallStep();
}

void PageVisit::CallStep() {
  const auto budget = BehaviourBudget();
  CallScript(BehavioursCall(),
             ScriptArguments({{"action", g_variant_new_string("scroll")},
                              {"budget", g_variant_new_double(static_cast<double>(budget.count()))},
                              {"y", g_variant_new_double(scroll_y_)},
                              {"last", g_variant_new_double(scroll_height_)}}),
             &PageVisit::StepDone);
}

void PageVisit::StepDone(JSCValue* value) {
  if (phase_ == Phase::kSettling && first_step_ == FirstStep::kRunning) {
    first_step_ = FirstStep::kAnswered;  // taken once the network is quiet
    first_step_answer_ = NumbersOf(value);
    return;
  }
  if (phase_ != Phase::kScrolling) return;
  if (first_step_ == FirstStep::kRunning) {
    first_step_answer_ = NumbersOf(value);
    return TakeFirstStep();
  }
  TakeStep(NumbersOf(value));
}

void PageVisit::TakeStep(const std::vector<double>& step) {
  // [y, height, end]; none if the script threw
  if (step.size() < 3 || step[2] != 0) return Enter(Phase::kExtras);
  scroll_y_ = step[0];
  scroll_height_ = step[1];
  Enter(Phase::kStepSettling);
}

void PageVisit::RunExtras() {
  const double budget = static_cast<double>(BehaviourBudget().count());
  CallScript(BehavioursCall(),
             ScriptArguments({{"action", g_variant_new_string("extras")},
                              {"budget", g_variant_new_double(budget)},
                              {"y", g_variant_new_double(0)},
                              {"last", g_variant_new_double(0)}}),
             &PageVisit::ExtrasDone);
}

void PageVisit::ExtrasDone(JSCValue*) {
  if (phase_ != Phase::kExtras) return;
  // When the behaviours asked for nothing at all, there is nothing of theirs to wait for.
  const bool asked = requests_started_ >= behaviours_from_;
  Enter(asked ? Phase::kSettlingAgain : Phase::kCollecting);
}

void PageVisit::Collect() {
  if (timing_.max_links == 0) return LinksCollected(nullptr);
  CallScript(
      kCollectLinksScript,
      ScriptArguments({{"limit", g_variant_new_double(static_cast<double>(timing_.max_links))}}),
      &PageVisit::LinksCollected);
}

void PageVisit::LinksCollected(JSCValue* value) {
  if (phase_ != Phase::kCollecting) return;
  result_.links = StringsOf(value, timing_.max_links);
  if (timed_out_) {
    Finish(crawl::PageOutcome::kTimedOut);
    return;
  }
  const int status = MainStatus(view_);
  if (status >= 200 && status <= 299) {
    Finish(crawl::PageOutcome::kLoaded);
  } else {
    Fail(status, HttpStatusError(status));
  }
}

void PageVisit::Fail(int status, std::string error, int retry_after_seconds) {
  if (phase_ == Phase::kDone) return;
  result_.status = status;
  result_.error = std::move(error);
  result_.retry_after_seconds = retry_after_seconds;
  result_.links.clear();
  Finish(crawl::PageOutcome::kFailed);
}

void PageVisit::Finish(crawl::PageOutcome outcome) {
  if (phase_ == Phase::kDone) return;
  phase_ = Phase::kDone;
  g_source_remove(timer_);
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  quiet_timer_ = 0;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_cancellable_cancel(cancellable_);
  result_.outcome = outcome;
  // Before a document of this visit arrived, the view's main resource is the page before.
  if (outcome != crawl::PageOutcome::kFailed) result_.status = committed_ ? MainStatus(view_) : 0;
  if (outcome == crawl::PageOutcome::kCancelled) result_.links.clear();
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri && committed_) result_.final_address = uri;
  // A document that is still coming (one that never ends) is cut off here.
  if (outcome == crawl::PageOutcome::kTimedOut) webkit_web_view_stop_loading(view_);
  Done done = std::move(done_);
  done(std::move(result_));
}

}  // namespace lanzhou
