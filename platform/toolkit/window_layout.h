// A window as data: its settings and the table of its controls. Both toolkit backends build a
// window from the same table.
#ifndef PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_
#define PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_

#include <string>
#include <string_view>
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
  kShapeBox,   // a plain panel that other controls sit on
  kBrowser,    // a web browser control
  kStatusBar,  // a bar of text panes
  kWindow,     // the window itself (the control named kWindowItself)
};

enum class Property {
  kText,        // content of an edit box (GBK)
  kCaption,     // shown text of a button, label, radio button, check box, group box or window
  kAddress,     // page of a browser control; setting it starts navigation (GBK)
  kStatusText,  // a browser's status bar text (read only)
  kTitle,       // the title of a browser's page (read only)
  kDisabled,    // greyed, clicks ignored
  kVisible,
  kSelected,  // radio button pressed, check box ticked
  kLeft,      // position in the parent, pixels (a window: on the screen, outer)
  kTop,
  kWidth,  // size, pixels (a window: outer size)
  kHeight,
};

enum class Event {
  kClicked,            // button, radio button, check box
  kCreated,            // window: built and shown
  kCloseRequested,     // window: the close box or Esc; the window closes after the handler
  kWillBeDestroyed,    // window: about to go away
  kKeyPressed,         // window: a key, in EventArgs::key
  kPositionChanged,    // window: moved, resized, maximised or restored
  kTitleChanged,       // browser: the page title, in EventArgs::text
  kStatusTextChanged,  // browser: the status text, in EventArgs::text
  kLoadStarted,        // browser: a page began to load (EventArgs::text: its address)
  kLoadFinished,       // browser: a page finished loading (EventArgs::text: its address)
  kCacheWriteFailed,   // browser: a loaded resource could not be stored (EventArgs::text: why)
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
  // Labels: font and colour; empty family, 0 pixels and -1 colour keep the defaults.
  std::string font_family;
  int font_pixels = 0;
  bool bold = false;
  int color = -1;  // 0xRRGGBB
};

// A row with its parent (empty: the window), place, size and text; the rest as defaulted.
ControlLayout ControlRow(std::string_view name, ControlKind kind, std::string_view parent, int left,
                         int top, int width, int height, const Text& text = {});

struct WindowLayout {
  std::string name;
  Text caption;
  int width = 0;  // outer size
  int height = 0;
  bool resizable = false;
  bool maximize_box = false;
  bool centred = true;
  bool escape_closes = true;
  std::vector<ControlLayout> controls;
};

// Whether a control of `kind` has the property `p`: what the backends accept.
bool ControlHasProperty(ControlKind kind, Property p);
// A short name of a property or control kind, for programming-error messages.
const char* PropertyName(Property p);

// The row named `name`, or nullptr.
const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name);

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_
