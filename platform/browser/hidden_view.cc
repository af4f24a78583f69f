#include "platform/browser/hidden_view.h"

namespace lanzhou {
namespace {

// The window's drawing, stopped before it begins: the page is still painted in its web process
// and handed to the view, but neither the window's background nor the view's copy of the page
// (each through the X server, on every frame) would show anything to anyone.
gboolean DrawNothing(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

}  // namespace

GtkWidget* ShowHidden(WebKitWebView* view, int width, int height) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Software rendering: without a GPU (an X server of the program's own, a machine with no
  // display) the engine's GPU renderer never completes a frame, and a page that never renders
  // a frame runs no animation frames and no intersection observers, so the content that loads
  // on scrolling would never load.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // What no one sees needs no smooth scrolling (the scroll steps land at once) and no 3D
  // drawing, which in software takes the processor and the memory of a whole renderer.
  webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  // Offscreen, the view lays out, scrolls and runs its page as a shown one does.
  GtkWidget* window = gtk_offscreen_window_new();
  // Before the window's own handler, which it keeps from running.
  g_signal_connect(window, "draw", G_CALLBACK(DrawNothing), nullptr);
  gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  return window;
}

}  // namespace lanzhou
