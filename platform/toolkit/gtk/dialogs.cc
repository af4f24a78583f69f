/*
 * Builds a modal message dialog with an optional themed icon beside wrapped text and a single OK
 * button, runs it in a nested loop until the user closes it, then destroys it.
 */
#include "platform/toolkit/gtk/dialogs.h"

#include <gtk/gtk.h>

namespace lanzhou::gtk {
namespace {

// Line ends of the system's texts become plain line feeds for display.
std::string DisplayText(std::string text) {
  // Every carriage return is dropped, so "a\r\nb" shows as "a\nb"; a lone "\r" vanishes rather
  // than breaking the line.
  std::erase(text, '\r');
  return text;
}

GtkWidget* MessageBody(const std::string& text, const char* icon_name) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  if (icon_name != nullptr) {
    GtkWidget* icon = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
    // Top alignment keeps the icon beside the first line when the text wraps to many lines.
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  }
  GtkWidget* label = gtk_label_new(DisplayText(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  // Wrapping at word or character boundaries, capped near 60 characters, keeps a long unbroken
  // string from widening the box.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  return row;
}

}  // namespace

void RunMessageBox(const std::string& caption, const std::string& text, const char* icon_name) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // The "lanzhou" class is kWindowClass, so the base style's window.lanzhou rules apply here too.
  gtk_style_context_add_class(gtk_widget_get_style_context(dialog), "lanzhou");
  atk_object_set_role(gtk_widget_get_accessible(dialog), ATK_ROLE_ALERT);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), MessageBody(text, icon_name), TRUE, TRUE, 0);
  // The OK button in the words of the toolkit's own translation.
  GtkWidget* ok =
      gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_OK"), GTK_RESPONSE_OK);
  // Enter in the dialog answers OK.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(ok);
  // Blocks in a nested main loop until a response or close; gtk_dialog_run leaves the dialog
  // alive, hence the destroy after it.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace lanzhou::gtk
