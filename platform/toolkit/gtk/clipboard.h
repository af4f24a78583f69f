// The clipboard, holding UTF-8 text that other programs can paste.
#ifndef PLATFORM_TOOLKIT_GTK_CLIPBOARD_H_
#define PLATFORM_TOOLKIT_GTK_CLIPBOARD_H_

#include <string>

namespace lanzhou::gtk {

// Replaces the clipboard's content with `utf8`; true when the clipboard then holds it. UI
// thread.
bool PutTextOnClipboard(const std::string& utf8);

// Hands what the program put on the clipboard to a clipboard manager, where one runs, so it
// can still be pasted after the program has ended. UI thread, at the end.
void KeepClipboardAfterExit();

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_CLIPBOARD_H_
