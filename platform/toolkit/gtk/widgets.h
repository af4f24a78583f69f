// Building the widgets of one control from its row of the table, and reading and writing the
// texts and flags that live in the widgets. UI thread only.
#ifndef PLATFORM_TOOLKIT_GTK_WIDGETS_H_
#define PLATFORM_TOOLKIT_GTK_WIDGETS_H_

#include "platform/toolkit/gtk/window_state.h"

namespace lanzhou::gtk {

// Builds the control's widgets and puts them at the row's place in the parent's place
// (the window's client area when the row has no parent). False, with nothing added, when the
// name is empty or taken or the parent is not an earlier row that can hold children.
bool BuildControl(Window& window, const ControlLayout& row);

// The caption or text of a control (GBK); kCaption of kWindowItself is the window's title.
Text ReadText(const Window& window, const Control& control, Property p);
void WriteText(Window& window, Control& control, Property p, const Text& value);

bool ReadSelected(const Control& control);
void WriteSelected(Window& window, Control& control, bool selected);

// Puts `text` at the end of an edit box and shows it.
void AppendToEdit(Control& control, const Text& text);

void AddPane(Control& bar, const Text& text, int width);
// Pane texts; a pane that does not exist reads as the empty text and ignores writes.
Text ReadPane(const Control& bar, int pane);
void WritePane(Control& bar, int pane, const Text& text);

// UTF-8 for GTK from GBK, and back.
std::string Utf8(const Text& gbk);
Text Gbk(const char* utf8);

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_WIDGETS_H_
