// Message boxes: modal over every window of the program, an OK button, an optional icon.
#ifndef PLATFORM_TOOLKIT_GTK_DIALOGS_H_
#define PLATFORM_TOOLKIT_GTK_DIALOGS_H_

#include <string>

namespace lanzhou::gtk {

// Shows `text` under `caption` (both UTF-8; "\r\n" ends a line) and returns when the user has
// closed the box. `icon_name` is a themed icon ("dialog-error"), or null for none. UI thread.
void RunMessageBox(const std::string& caption, const std::string& text, const char* icon_name);

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_DIALOGS_H_
