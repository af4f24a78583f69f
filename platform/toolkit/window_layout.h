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
  bool push_like = false;    // check boxes: drawn as a push button that stays in while ticked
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

// The frame that a window's outer size includes around its client area: 3 pixels on each side
// and a 25-pixel caption.
inline constexpr int kFrameWidth = 6;
inline constexpr int kFrameHeight = 28;

// Whether a control of `kind` has the property `p`: what the backends accept.
bool ControlHasProperty(ControlKind kind, Property p);
// Whether the property is set by the control itself and only read by the program: a browser's
// status text and page title, which the web engine sets.
bool PropertyIsReadOnly(Property p);
// Whether controls of `kind` can hold other controls: group boxes and shape boxes.
bool ControlHoldsChildren(ControlKind kind);

// Whether a backend can build the table: every row has a name, not empty and not used by an
// earlier row, is no kWindow row, and its parent is empty (the window) or an earlier row
// that holds children, so that the table can be built top-down.
bool ValidateWindowLayout(const WindowLayout& layout);

// The programming error of using a control for something its kind lacks: prints
// "lanzhou: programming error: control 'C' of window 'W' has no WHAT" and aborts. The checks
// below name WHAT: a property's name, "writable " and the name of a read-only property, or
// "status panes".
[[noreturn]] void ReportControlMisuse(std::string_view window, std::string_view control,
                                      std::string_view what);
// What a property holds, and so which calls read and write it: GetText and SetText, GetFlag
// and SetFlag, GetPosition and SetPosition.
enum class PropertyClass { kText, kFlag, kPosition };
PropertyClass ClassOf(Property p);
// The control (of `kind`) has the property and the call reads it as what it holds (else WHAT
// is, say, "left as a flag")...
void RequireProperty(ControlKind kind, std::string_view window, std::string_view control,
                     Property p, PropertyClass as);
// ...and, to write it, it is not read only.
void RequireWritableProperty(ControlKind kind, std::string_view window, std::string_view control,
                             Property p, PropertyClass as);
// The control is a status bar, for the calls on its panes.
void RequireStatusBar(ControlKind kind, std::string_view window, std::string_view control);
// A short name of a property or control kind, for programming-error messages.
const char* PropertyName(Property p);

// The row named `name`, or nullptr.
const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name);

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_WINDOW_LAYOUT_H_
