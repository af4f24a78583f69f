// The view's signals, turned into the RecordingBrowser's state and callbacks. Every handler is a
// few lines; the state lives in the RecordingBrowser.
#include <cmath>

#include "platform/browser/browser_engine.h"
#include "platform/browser/browser_texts.h"

namespace lanzhou {
namespace {

std::string UriOf(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

// The handlers reach the RecordingBrowser's private state through this friend.
struct BrowserSignalHandlers {
  static void ResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource,
                                  WebKitURIRequest* request, RecordingBrowser* browser) {
    if (browser->engine_->recorder) browser->engine_->recorder->Track(resource, request);
  }

  static void TitleChanged(WebKitWebView* view, GParamSpec*, RecordingBrowser* browser) {
    const char* title = webkit_web_view_get_title(view);
    browser->title_ = title ? title : "";
    if (browser->on_title_) browser->on_title_(browser->title_);
  }

  static void MouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint,
                                 RecordingBrowser* browser) {
    const char* link =
        webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
    browser->hovered_link_ = link ? link : "";
    browser->UpdateStatus();
  }

  static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, RecordingBrowser* browser) {
    browser->page_loading_ = event != WEBKIT_LOAD_FINISHED;
    browser->load_status_ =
        browser->page_loading_ ? LoadingStatusText(UriOf(view), Percent(view)) : kBrowserDone;
    browser->UpdateStatus();
    if (event == WEBKIT_LOAD_STARTED && browser->on_load_started_) {
      browser->on_load_started_(UriOf(view));
    }
    if (event == WEBKIT_LOAD_FINISHED && browser->on_load_finished_) {
      browser->on_load_finished_(UriOf(view));
    }
  }

  // The web process ended: the page it was loading will never say it finished.
  static void ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                RecordingBrowser* browser) {
    browser->page_loading_ = false;
  }

  static void ProgressChanged(WebKitWebView* view, GParamSpec*, RecordingBrowser* browser) {
    if (!browser->page_loading_) return;
    browser->load_status_ = LoadingStatusText(UriOf(view), Percent(view));
    browser->UpdateStatus();
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                             RecordingBrowser* browser) {
    // A stopped load is the user's doing, not a failure to show.
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      browser->load_status_ = LoadFailedStatusText(uri ? uri : "", error->message);
      browser->UpdateStatus();
    }
    return FALSE;  // the engine shows its own error page
  }

  static int Percent(WebKitWebView* view) {
    return static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(view) * 100));
  }
};

namespace {

// Silence: nothing the page asks for opens a dialog.
gboolean AnswerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // leaving the page is allowed
  }
  return TRUE;  // alert shown to nobody, confirm answered no, prompt answered with nothing
}

gboolean DenyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean Swallow(WebKitWebView*, gpointer, gpointer) { return TRUE; }

// A link or script that asks for a new window loads in this view instead, so what it shows
// is recorded. Other decisions take the engine's own course.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_is_user_gesture(action)) {
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void BrowserSignals::Connect(RecordingBrowser* browser, WebKitWebView* view) {
  using H = BrowserSignalHandlers;
  g_signal_connect(view, "resource-load-started", G_CALLBACK(H::ResourceLoadStarted), browser);
  g_signal_connect(view, "notify::title", G_CALLBACK(H::TitleChanged), browser);
  g_signal_connect(view, "mouse-target-changed", G_CALLBACK(H::MouseTargetChanged), browser);
  g_signal_connect(view, "load-changed", G_CALLBACK(H::LoadChanged), browser);
  g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(H::ProgressChanged),
                   browser);
  g_signal_connect(view, "load-failed", G_CALLBACK(H::LoadFailed), browser);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(H::ProcessTerminated), browser);
  g_signal_connect(view, "script-dialog", G_CALLBACK(AnswerScriptDialog), browser);
  g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), browser);
  g_signal_connect(view, "show-notification", G_CALLBACK(Swallow), browser);
  g_signal_connect(view, "print", G_CALLBACK(Swallow), browser);
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), browser);
}

}  // namespace lanzhou
