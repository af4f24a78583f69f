// Appending to an edit box, the only way the program writes its log.
#ifndef FRAME_EDIT_BOX_H_
#define FRAME_EDIT_BOX_H_

#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "runtime/text.h"

namespace lanzhou {

// Puts the caret at the end of the edit box, scrolls it into view and inserts `text` (GBK, with
// the caller's own line ends). A window that is not loaded, or a control it does not have, is
// the runtime error "指定窗口或窗口组件不存在或尚未载入", which ends the process. Any thread.
void AppendToEditBox(Toolkit& toolkit, std::string_view window, std::string_view control,
                     const Text& text);

}  // namespace lanzhou

#endif  // FRAME_EDIT_BOX_H_
