/*
 * Loads one page in a throwaway WebKit view and sorts every request it makes into loaded or failed
 * addresses. ResourceStarted counts each request as pending, takes a reference to it and hooks its
 * finished and failed signals, which lower the count again; LoadChanged marks the page itself as
 * loaded. CheckPage turns the main loop through RunUntil until the page is done, nothing is
 * pending and the ready script holds, then disconnects every handler from the Watch on its stack
 * before that Watch goes out of scope.
 */
#include "tests/support/page_check.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "tests/support/main_loop_wait.h"

namespace lanzhou::testing {
namespace {

struct Watch {
  PageCheck result;
  std::vector<WebKitWebResource*> resources;  // references of ours
  int pending = 0;
  bool page_done = false;
};

void ResourceFinished(WebKitWebResource* resource, Watch* watch) {
  --watch->pending;
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  // A resource with no response gets status 0 and so lands in loaded; a 404 answer gives "ADDRESS:
  // status 404".
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  const std::string uri = webkit_web_resource_get_uri(resource);
  if (status >= 400) {
    watch->result.failures.push_back(uri + ": status " + std::to_string(status));
  } else {
    watch->result.loaded.push_back(uri);
  }
}

void ResourceFailed(WebKitWebResource* resource, GError* error, Watch* watch) {
  --watch->pending;
  watch->result.failures.push_back(std::string(webkit_web_resource_get_uri(resource)) + ": " +
                                   error->message);
}

void ResourceStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, Watch* watch) {
  ++watch->pending;
  // The reference keeps each resource alive after its load ends, so CheckPage can still disconnect
  // its handlers and release it.
  watch->resources.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
  g_signal_connect(resource, "finished", G_CALLBACK(ResourceFinished), watch);
  g_signal_connect(resource, "failed", G_CALLBACK(ResourceFailed), watch);
}

void LoadChanged(WebKitWebView*, WebKitLoadEvent event, Watch* watch) {
  if (event == WEBKIT_LOAD_FINISHED) watch->page_done = true;
}

}  // namespace

PageCheck CheckPage(const std::string& address, const std::string& ready_script, double seconds) {
  Watch watch;
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "resource-load-started", G_CALLBACK(ResourceStarted), &watch);
  g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), &watch);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, address.c_str());
  // The script runs in the page, and the main loop turns while it does: more loads may
  // start meanwhile, so they are counted again afterwards.
  auto settled = [&] {
    // A finished page with loads still pending is not settled; the script is evaluated only once
    // both hold.
    if (!watch.page_done || watch.pending != 0) return false;
    const bool ready = EvaluateTrue(view, ready_script);
    const Watch& after = watch;
    return ready && after.pending == 0;
  };
  watch.result.completed = RunUntil(settled, seconds);
  g_signal_handlers_disconnect_by_data(view, &watch);
  for (WebKitWebResource* resource : watch.resources) {
    g_signal_handlers_disconnect_by_data(resource, &watch);
    g_object_unref(resource);
  }
  gtk_widget_destroy(window);
  g_object_unref(context);
  return watch.result;
}

}  // namespace lanzhou::testing
