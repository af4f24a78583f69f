// A window as data: its settings and the table of its controls. Both toolkit backends build a
// window from the same table.
#ifndef PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_
#define PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_

#include <string>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

enum class ControlKind {
  kLabel,
  kEditBox,  // one line, or multi-line with `multi_line`
  kButton,
  kRadioButton,  // drawn as a push button; radio buttons of one parent form one group
  kCheckBox,
  kGroupBox,
  kShapeBox,  // a plain panel that other controls sit on
  kBrowser,   // a web browser control
};

// One row of a window's table of controls. Names are identifiers in UTF-8 (never shown);
// texts are GBK. Positions are pixels inside the parent's client area.
struct ControlLayout {
  std::string name;
  ControlKind kind = ControlKind::kLabel;
  std::string parent;  // empty: the window itself
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Text text;  // edit box content, caption, or a browser's address
  bool visible = true;
  bool disabled = false;
  bool selected = false;     // radio button pressed, check box ticked
  bool multi_line = false;   // edit boxes
  bool scroll_bars = false;  // multi-line edit boxes: horizontal and vertical
  bool border = true;        // edit boxes: sunken border
};

struct WindowLayout {
  std::string name;
  Text caption;
  int width = 0;  // outer size
  int height = 0;
  bool resizable = false;
  bool centred = true;
  bool escape_closes = true;
  std::vector<ControlLayout> controls;
};

// The row named `name`, or nullptr.
const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name);

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_
