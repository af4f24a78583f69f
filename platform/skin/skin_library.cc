#include "platform/skin/skin_library.h"

#include <gtk/gtk.h>

namespace {

// Keeps the first parse error: a skin with any error is not applied at all, so that a broken
// skin never leaves the windows half styled.
void NoteParsingError(GtkCssProvider*, GtkCssSection*, GError*, gpointer failed) {
  *static_cast<bool*>(failed) = true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SkinH_AttachRes(
    const std::uint8_t* skin, std::uint32_t length, const char* reserved_key, int reserved_1,
    int reserved_2, int reserved_3) {
  (void)reserved_key, (void)reserved_1, (void)reserved_2, (void)reserved_3;
  if (skin == nullptr || length == 0) return 0;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return 0;
  GtkCssProvider* provider = gtk_css_provider_new();
  bool failed = false;
  g_signal_connect(provider, "parsing-error", G_CALLBACK(NoteParsingError), &failed);
  gboolean loaded = gtk_css_provider_load_from_data(provider, reinterpret_cast<const char*>(skin),
                                                    gssize(length), nullptr);
  g_signal_handlers_disconnect_by_data(provider, &failed);
  if (loaded && !failed) {
    // The screen keeps its own reference: the skin stays for the life of the program.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);
  return loaded && !failed ? 1 : 0;
}
