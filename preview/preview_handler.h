// The preview server's control: the handler of the preview button, whose caption is the
// server's only state ("②.测试网站": not started by the program; anything else: started), and
// the stop that the Start handler and the shutdown use. The server is the embedded
// webserver.exe, written into the run directory anew at every start; the program keeps a handle
// on the copy it started and ends that one only. No result is examined.
//
// Threads: the UI thread (the handler blocks it for at most about a second while an old
// copy ends).
#ifndef PREVIEW_PREVIEW_HANDLER_H_
#define PREVIEW_PREVIEW_HANDLER_H_

#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "runtime/text.h"

namespace lanzhou {

// Where the handler finds its controls.
struct PreviewControls {
  std::string_view window;       // the main window
  std::string_view button;       // the preview button (按钮2)
  std::string_view address_box;  // the address box (编辑框1)
};

// The preview button clicked. With the start caption: shows the stop caption, ends the copy of
// the server that this program started, if it still runs, writes the embedded server to
// PreviewServerPath() (replacing what is there; when that fails the file already there is started),
// starts it with no arguments in the run directory without waiting for it, and turns every "\" of
// the address box into "/". With any other caption: shows the start caption and stops the server.
void OnPreviewClicked(Toolkit& toolkit, const PreviewControls& controls);

// Binds OnPreviewClicked to the button's click.
void BindPreviewHandler(Toolkit& toolkit, const PreviewControls& controls);

// Ends the preview server this program started, when it still runs. A server that another
// program or another instance started (even from the same file, or with a window of the same
// title) is left alone: it serves that instance's user. The caption is left alone. True when
// a process was ended.
bool StopPreviewServer();

// RunDirectory() + "\webserver.exe", the server's file (deleted at shutdown).
Text PreviewServerPath();

}  // namespace lanzhou

#endif  // PREVIEW_PREVIEW_HANDLER_H_
