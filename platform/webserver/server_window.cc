/*
 * Builds and runs the preview server's GTK window. NewServerWindow stacks three items in a
 * vertical box: the serving text, the address as a link button, and a dimmed hint. RunServerWindow
 * shows the window and runs the GTK main loop until the window is destroyed or SIGTERM or SIGINT
 * reaches GLib's Unix signal sources. The shutdown signals are unblocked only after those sources
 * exist, so a signal already pending goes to the loop instead of killing the process.
 */
#include "platform/webserver/server_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdlib>

#include "platform/webserver/server_window_content.h"
#include "platform/webserver/shutdown_signals.h"

namespace lanzhou::webserver {
namespace {

gboolean QuitOnSignal(gpointer) {
  gtk_main_quit();
  // Keeping the source means a second signal also quits; both sources are removed once gtk_main
  // returns.
  return G_SOURCE_CONTINUE;
}

bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A set but empty variable counts as absent; either an X11 or a Wayland display lets GTK start.
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

GtkWidget* NewServerWindow(const std::string& address) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kServerWindowTitle);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(window), 12);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* label = gtk_label_new(kServingText);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // The link button opens its address with the desktop's default browser when clicked.
  GtkWidget* link = gtk_link_button_new_with_label(address.c_str(), address.c_str());
  gtk_widget_set_halign(link, GTK_ALIGN_START);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), link);
  GtkWidget* hint = gtk_label_new(kHintText);
  gtk_label_set_xalign(GTK_LABEL(hint), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(hint), "dim-label");
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), link, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  return window;
}

bool RunServerWindow(const std::string& address) {
  // Without a display GTK is never initialised, and false tells the caller to wait for the signal
  // itself.
  if (!DisplayNamed() || !gtk_init_check(nullptr, nullptr)) return false;
  GtkWidget* window = NewServerWindow(address);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  guint term = g_unix_signal_add(SIGTERM, &QuitOnSignal, nullptr);
  guint interrupt = g_unix_signal_add(SIGINT, &QuitOnSignal, nullptr);
  // Unblocking before the two sources were added would let the default action end the process.
  UnblockShutdownSignals();
  gtk_widget_show_all(window);
  gtk_main();
  // True is returned however the loop ended.
  g_source_remove(term);
  g_source_remove(interrupt);
  return true;
}

}  // namespace lanzhou::webserver
