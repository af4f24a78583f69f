#include "platform/toolkit/gtk/style.h"

#include <gtk/gtk.h>

namespace lanzhou::gtk {
namespace {

// Theme minimums (a 34-pixel entry, a button's padding) exceed the table's sizes; these rules
// lift them. 12 pixels is the platform's default interface font size, for which the table's
// sizes were made.
constexpr char kBaseStyle[] = R"css(
window.lanzhou, window.lanzhou * { font-size: 12px; }
window.lanzhou button, window.lanzhou entry, window.lanzhou label, window.lanzhou checkbutton,
window.lanzhou radiobutton { min-height: 0; min-width: 0; }
window.lanzhou button { padding: 0 2px; }
window.lanzhou entry { padding: 0 3px; }
window.lanzhou checkbutton { padding: 0; }
window.lanzhou checkbutton label { margin: 0; padding: 0; }
window.lanzhou check { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; }
window.lanzhou frame > border { border-radius: 0; }
window.lanzhou frame > label { padding: 0 2px; }
window.lanzhou scrolledwindow scrollbar slider { min-width: 8px; min-height: 8px; }
window.lanzhou .lanzhou-panel { background-color: @theme_bg_color; border: 1px solid @borders; }
window.lanzhou .lanzhou-statusbar { border-top: 1px solid @borders; }
window.lanzhou .lanzhou-pane { padding: 0 4px; border-right: 1px solid @borders; }
)css";

}  // namespace

void InstallBaseStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kBaseStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
  g_object_unref(provider);
}

}  // namespace lanzhou::gtk
