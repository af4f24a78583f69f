// The main window's button handlers besides Start (start_handler.h) and Preview
// (preview/preview_handler.h): Open-folder (按钮3), Copy-log (按钮5) and Close-log (按钮4), and
// the binding of all five. All run on the UI thread.
#ifndef FRAME_MAIN_WINDOW_HANDLERS_H_
#define FRAME_MAIN_WINDOW_HANDLERS_H_

#include "frame/frame_actions.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

// Enables 按钮1 again (its caption stays), unless a capture run still works, and opens the
// site folder. Reports nothing.
void OpenFolderHandler(Toolkit& toolkit, const FrameActions& actions);

// Puts the whole log (编辑框2) on the clipboard as plain text; the log does not change.
void CopyLogHandler(Toolkit& toolkit);

// Hides the log panel (外形框1) and empties the log.
void CloseLogHandler(Toolkit& toolkit);

// Binds the five handlers to the clicks of 按钮1, 按钮2, 按钮3, 按钮5 and 按钮4 of the main window.
// `actions` is copied into the handlers.
void BindMainWindowHandlers(Toolkit& toolkit, const FrameActions& actions);

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_HANDLERS_H_
