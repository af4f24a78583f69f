#include "frame/edit_box.h"

#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

void AppendToEditBox(Toolkit& toolkit, std::string_view window, std::string_view control,
                     const Text& text) {
  if (!toolkit.HasControl(window, control)) ReportRuntimeError(0, texts::kErrWindowNotLoaded);
  toolkit.AppendText(window, control, text);
}

}  // namespace lanzhou
