// Renders one local page in WebKitGTK and writes the whole document as a PNG: the pictures of
// the README are taken with it from pages this build wrote. Needs a display (xvfb-run).
//   snapshot_page PAGE.html OUT.png [WIDTH]
// Exits 0 once the picture is written; 1 when the page cannot be loaded or the picture not
// taken, or when nothing happened within a minute.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Snapshot {
  std::string output;
  int status = 1;
};

void Done(Snapshot& shot, int status) {
  shot.status = status;
  gtk_main_quit();
}

void OnSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto& shot = *static_cast<Snapshot*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface == nullptr) {
    std::fprintf(stderr, "snapshot_page: %s\n", error != nullptr ? error->message : "no picture");
    g_clear_error(&error);
    return Done(shot, 1);
  }
  const bool written =
      cairo_surface_write_to_png(surface, shot.output.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "snapshot_page: cannot write %s\n", shot.output.c_str());
  Done(shot, written ? 0 : 1);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, &OnSnapshot, data);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::fprintf(stderr, "snapshot_page: %s: %s\n", uri, error->message);
  Done(*static_cast<Snapshot*>(data), 1);
  return TRUE;
}

gboolean OnTimeout(gpointer data) {
  std::fprintf(stderr, "snapshot_page: no picture within a minute\n");
  Done(*static_cast<Snapshot*>(data), 1);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: snapshot_page PAGE.html OUT.png [WIDTH]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[3]) : 1100;
  if (width < 200 || width > 4000) {
    std::fprintf(stderr, "snapshot_page: WIDTH from 200 to 4000\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) {
    std::fprintf(stderr, "snapshot_page: %s is no absolute path\n", argv[1]);
    return 2;
  }
  Snapshot shot{argv[2]};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &shot);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), &shot);
  g_timeout_add_seconds(60, &OnTimeout, &shot);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_main();
  return shot.status;
}
