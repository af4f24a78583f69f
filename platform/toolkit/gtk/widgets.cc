#include "platform/toolkit/gtk/widgets.h"

#include <algorithm>

#include "platform/toolkit/gtk/place.h"
#include "runtime/gbk.h"

namespace lanzhou::gtk {
namespace {

using K = ControlKind;

// A label never asks for more room than the table gives it: long texts wrap, and what does
// not fit is cut off rather than growing the control.
GtkWidget* NewLabel(const ControlLayout& row) {
  GtkWidget* label = gtk_label_new(Utf8(row.text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  PangoAttrList* attributes = pango_attr_list_new();
  if (!row.font_family.empty()) {
    std::string family = g_utf8_validate(row.font_family.c_str(), -1, nullptr)
                             ? row.font_family
                             : Utf8FromGbk(row.font_family);
    pango_attr_list_insert(attributes, pango_attr_family_new(family.c_str()));
  }
  if (row.font_pixels > 0) {
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(row.font_pixels * PANGO_SCALE));
  }
  if (row.bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (row.color >= 0) {
    auto channel = [&](int shift) {
      return static_cast<guint16>(((row.color >> shift) & 0xFF) * 257);
    };
    pango_attr_list_insert(attributes,
                           pango_attr_foreground_new(channel(16), channel(8), channel(0)));
  }
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
  return label;
}

// The label a button-like widget made for its caption: ellipsized, so that its minimum width
// never exceeds the table's.
GtkLabel* CaptionLabel(GtkWidget* button) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  return GTK_IS_LABEL(child) ? GTK_LABEL(child) : nullptr;
}

void FitCaption(GtkWidget* button) {
  if (GtkLabel* label = CaptionLabel(button)) gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
}

GtkWidget* RadioGroupOf(Window& window, const std::string& parent) {
  auto it = window.radio_none.find(parent);
  if (it != window.radio_none.end()) return it->second;
  GtkWidget* none = gtk_radio_button_new(nullptr);
  g_object_ref_sink(none);
  window.radio_none.emplace(parent, none);
  return none;
}

void BuildButtonLike(Window& window, Control& c, const ControlLayout& row) {
  std::string caption = Utf8(row.text);
  if (row.kind == K::kButton) {
    c.outer = gtk_button_new_with_label(caption.c_str());
  } else if (row.kind == K::kCheckBox && row.push_like) {
    c.outer = gtk_toggle_button_new_with_label(caption.c_str());
  } else if (row.kind == K::kCheckBox) {
    c.outer = gtk_check_button_new_with_label(caption.c_str());
  } else {
    GtkWidget* group = RadioGroupOf(window, row.parent);
    c.outer = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), caption.c_str());
    gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(c.outer), FALSE);  // drawn as a push button
  }
  if (row.kind != K::kButton) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.outer), row.selected);
  }
  FitCaption(c.outer);
  c.content = c.outer;
}

void SetFrameCaption(GtkWidget* frame, const Text& caption) {
  if (caption.empty()) {
    gtk_frame_set_label(GTK_FRAME(frame), nullptr);
    return;
  }
  gtk_frame_set_label(GTK_FRAME(frame), Utf8(caption).c_str());
  GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(frame));
  if (GTK_IS_LABEL(label)) gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
}

// A group box: a place whose first child is the frame that draws the box and its caption;
// the box's children go into the same place, above the frame, at their own left and top.
void BuildGroupBox(Control& c, const ControlLayout& row) {
  c.outer = c.place = NewPlace(false);
  c.content = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(c.content), GTK_SHADOW_ETCHED_IN);
  SetFrameCaption(c.content, row.text);
  PutInPlace(c.place, c.content, 0, 0, row.width, row.height);
}

// A caret at the end of a multi-line box stays in view. The view measures lines it has just
// been given in idle time, after the append that scrolled to the caret, and until then that
// scroll works from estimated heights and stops short; so each time the measured height (or
// the box's own height, when the box is shown) changes, a caret at the end is brought back
// into view. A user who moved the caret elsewhere reads in peace.
void KeepEndCaretInView(GtkAdjustment* vertical, gpointer data) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(data));
  GtkTextIter caret;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  if (!gtk_text_iter_is_end(&caret)) return;
  gtk_adjustment_set_value(
      vertical, gtk_adjustment_get_upper(vertical) - gtk_adjustment_get_page_size(vertical));
}

void BuildEditBox(Control& c, const ControlLayout& row) {
  std::string text = Utf8(row.text);
  if (!row.multi_line) {
    c.outer = c.content = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(c.outer), 1);
    gtk_entry_set_has_frame(GTK_ENTRY(c.outer), row.border);
    gtk_entry_set_text(GTK_ENTRY(c.outer), text.c_str());
    return;
  }
  c.outer = gtk_scrolled_window_new(nullptr, nullptr);
  GtkPolicyType policy = row.scroll_bars ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER;
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), policy,
                                 row.scroll_bars ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(c.outer), FALSE);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c.outer),
                                      row.border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
  c.content = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c.content),
                              row.scroll_bars ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.content)), text.c_str(), -1);
  gtk_container_add(GTK_CONTAINER(c.outer), c.content);
  GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(c.outer));
  g_signal_connect_object(vertical, "changed", G_CALLBACK(KeepEndCaretInView), c.content,
                          GConnectFlags(0));
}

void BuildStatusBar(Control& c) {
  c.outer = c.content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(c.outer), "lanzhou-statusbar");
  AtkObject* accessible = gtk_widget_get_accessible(c.outer);
  atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  DockAtBottom(c.outer);
}

// What a screen reader calls an edit box: the label just before it in the table when it has
// the same parent, else the caption of the group box it lies in.
Text EditBoxName(const Window& window, const ControlLayout& row) {
  const auto& rows = window.layout.controls;
  auto it = std::find_if(rows.begin(), rows.end(),
                         [&](const ControlLayout& r) { return r.name == row.name; });
  if (it != rows.begin() && it != rows.end()) {
    const ControlLayout& before = *(it - 1);
    if (before.kind == K::kLabel && before.parent == row.parent) return before.text;
  }
  const ControlLayout* parent = FindControlLayout(window.layout, row.parent);
  return parent != nullptr && parent->kind == K::kGroupBox ? parent->text : Text();
}

void BuildContent(Window& window, Control& c, const ControlLayout& row) {
  switch (row.kind) {
    case K::kLabel:
      c.outer = c.content = NewLabel(row);
      break;
    case K::kButton:
    case K::kRadioButton:
    case K::kCheckBox:
      BuildButtonLike(window, c, row);
      break;
    case K::kGroupBox:
      BuildGroupBox(c, row);
      break;
    case K::kShapeBox:
      c.outer = c.place = NewPlace(true);
      gtk_style_context_add_class(gtk_widget_get_style_context(c.outer), "lanzhou-panel");
      break;
    case K::kEditBox: {
      BuildEditBox(c, row);
      Text name = EditBoxName(window, row);
      if (!name.empty())
        atk_object_set_name(gtk_widget_get_accessible(c.content), Utf8(name).c_str());
      break;
    }
    case K::kBrowser:
      // A placeholder until a web view is plugged in; the address lives in the control.
      c.outer = gtk_drawing_area_new();
      c.address = row.text;
      break;
    case K::kStatusBar:
      BuildStatusBar(c);
      break;
    case K::kWindow:
      break;
  }
}

}  // namespace

std::string Utf8(const Text& gbk) { return Utf8FromGbk(gbk); }
Text Gbk(const char* utf8) { return utf8 == nullptr ? Text() : GbkFromUtf8(utf8); }

bool BuildControl(Window& window, const ControlLayout& row) {
  if (row.name.empty() || row.kind == K::kWindow || window.controls.count(row.name) != 0) {
    return false;
  }
  GtkWidget* parent_place = window.client;
  if (!row.parent.empty()) {
    auto parent = window.controls.find(row.parent);
    if (parent == window.controls.end() || parent->second.place == nullptr) return false;
    parent_place = parent->second.place;
  }
  Control c;
  c.kind = row.kind;
  c.parent = row.parent;
  BuildContent(window, c, row);
  gtk_widget_set_name(c.outer, row.name.c_str());
  // Show the control's own inner widgets now; its children from the table come later and
  // carry their own visibility.
  gtk_widget_show_all(c.outer);
  gtk_widget_set_visible(c.outer, row.visible);
  gtk_widget_set_sensitive(c.outer, !row.disabled);
  PutInPlace(parent_place, c.outer, row.left, row.top, row.width, row.height);
  window.controls.emplace(row.name, std::move(c));
  return true;
}

Text ReadText(const Window& window, const Control& c, Property p) {
  if (c.kind == K::kWindow) return Gbk(gtk_window_get_title(GTK_WINDOW(window.window)));
  switch (c.kind) {
    case K::kLabel:
      return Gbk(gtk_label_get_text(GTK_LABEL(c.content)));
    case K::kButton:
    case K::kRadioButton:
    case K::kCheckBox: {
      GtkLabel* label = CaptionLabel(c.content);
      return label != nullptr ? Gbk(gtk_label_get_text(label)) : Text();
    }
    case K::kGroupBox:
      return Gbk(gtk_frame_get_label(GTK_FRAME(c.content)));
    case K::kEditBox: {
      if (GTK_IS_ENTRY(c.content)) return Gbk(gtk_entry_get_text(GTK_ENTRY(c.content)));
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.content));
      GtkTextIter start;
      GtkTextIter end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
      Text result = Gbk(text);
      g_free(text);
      return result;
    }
    case K::kBrowser:
      if (p == Property::kAddress) return c.address;
      if (c.view == nullptr) return Text();
      return p == Property::kTitle ? c.view->Title() : c.view->StatusText();
    default:
      return Text();
  }
}

void WriteText(Window& window, Control& c, Property p, const Text& value) {
  std::string utf8 = Utf8(value);
  switch (c.kind) {
    case K::kWindow:
      gtk_window_set_title(GTK_WINDOW(window.window), utf8.c_str());
      break;
    case K::kLabel:
      gtk_label_set_text(GTK_LABEL(c.content), utf8.c_str());
      break;
    case K::kButton:
    case K::kRadioButton:
    case K::kCheckBox:
      // The caption's own label keeps its settings; gtk_button_set_label would replace it.
      if (GtkLabel* label = CaptionLabel(c.content)) gtk_label_set_text(label, utf8.c_str());
      break;
    case K::kGroupBox:
      SetFrameCaption(c.content, value);
      break;
    case K::kEditBox:
      if (GTK_IS_ENTRY(c.content)) {
        gtk_entry_set_text(GTK_ENTRY(c.content), utf8.c_str());
      } else {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.content)), utf8.c_str(),
                                 -1);
      }
      break;
    case K::kBrowser:
      if (p == Property::kAddress) c.address = value;
      break;
    default:
      break;
  }
}

bool ReadSelected(const Control& c) {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.content));
}

void WriteSelected(Window& window, Control& c, bool selected) {
  GtkToggleButton* button = GTK_TOGGLE_BUTTON(c.content);
  if (c.kind == K::kRadioButton && !selected) {
    // A radio group always has one member pressed: press the hidden one instead.
    if (gtk_toggle_button_get_active(button)) {
      GtkWidget* none = RadioGroupOf(window, c.parent);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(none), TRUE);
    }
    return;
  }
  gtk_toggle_button_set_active(button, selected);
}

void AppendToEdit(Control& c, const Text& text) {
  std::string utf8 = Utf8(text);
  if (GTK_IS_ENTRY(c.content)) {
    gint position = gtk_entry_get_text_length(GTK_ENTRY(c.content));
    gtk_editable_set_position(GTK_EDITABLE(c.content), position);
    gtk_editable_insert_text(GTK_EDITABLE(c.content), utf8.data(), static_cast<gint>(utf8.size()),
                             &position);
    gtk_editable_set_position(GTK_EDITABLE(c.content), position);
    return;
  }
  GtkTextView* view = GTK_TEXT_VIEW(c.content);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_place_cursor(buffer, &end);
  gtk_text_buffer_insert_at_cursor(buffer, utf8.data(), static_cast<gint>(utf8.size()));
  gtk_text_view_scroll_mark_onscreen(view, gtk_text_buffer_get_insert(buffer));
}

void AddPane(Control& bar, const Text& text, int width) {
  GtkWidget* pane = gtk_label_new(Utf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(pane), 0.0F);
  gtk_label_set_ellipsize(GTK_LABEL(pane), PANGO_ELLIPSIZE_END);
  gtk_style_context_add_class(gtk_widget_get_style_context(pane), "lanzhou-pane");
  // Every pane but the last has its own width; the last runs on to the bar's end, which a
  // very wide last pane does anyway.
  if (!bar.panes.empty()) {
    GtkWidget* previous = bar.panes.back();
    gtk_widget_set_hexpand(previous, FALSE);
    gtk_widget_set_size_request(previous, std::max(bar.pane_widths.back(), 0), -1);
  }
  gtk_widget_set_hexpand(pane, TRUE);
  gtk_box_pack_start(GTK_BOX(bar.content), pane, FALSE, TRUE, 0);
  gtk_widget_show(pane);
  bar.panes.push_back(pane);
  bar.pane_widths.push_back(width);
}

Text ReadPane(const Control& bar, int pane) {
  if (pane < 0 || pane >= static_cast<int>(bar.panes.size())) return Text();
  return Gbk(gtk_label_get_text(GTK_LABEL(bar.panes[pane])));
}

void WritePane(Control& bar, int pane, const Text& text) {
  if (pane < 0 || pane >= static_cast<int>(bar.panes.size())) return;
  gtk_label_set_text(GTK_LABEL(bar.panes[pane]), Utf8(text).c_str());
}

}  // namespace lanzhou::gtk
