#include "platform/toolkit/gtk/clipboard.h"

#include <gtk/gtk.h>

namespace lanzhou::gtk {
namespace {

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

}  // namespace

bool PutTextOnClipboard(const std::string& utf8) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return false;
  gtk_clipboard_set_text(clipboard, utf8.data(), static_cast<gint>(utf8.size()));
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  // The program owns the selection now, so this answer comes from the program itself. GTK
  // hands text back with its line ends made plain line feeds: compare without carriage
  // returns.
  gchar* held = gtk_clipboard_wait_for_text(clipboard);
  bool holds = WithoutCarriageReturns(held != nullptr ? held : "") == WithoutCarriageReturns(utf8);
  g_free(held);
  return holds;
}

void KeepClipboardAfterExit() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard != nullptr) gtk_clipboard_store(clipboard);
}

}  // namespace lanzhou::gtk
