#include "frame/edit_box.h"

namespace lanzhou {

// One toolkit call, so that the check for the control and the insertion happen together on
// the UI thread: no other thread can unload the window between them.
void AppendToEditBox(Toolkit& toolkit, std::string_view window, std::string_view control,
                     const Text& text) {
  toolkit.AppendText(window, control, text);
}

}  // namespace lanzhou
