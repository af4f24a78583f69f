/*
 * Says which properties each control kind has and checks a window's table before a backend builds
 * it, aborting through ReportControlMisuse when a call uses a control for what its kind lacks. A
 * backend calls RequireProperty before a read and RequireWritableProperty before a write. Each
 * runs ControlHasProperty first, then checks that ClassOf matches the call's class, and a write
 * then checks PropertyIsReadOnly. ControlRow builds the rows that ValidateWindowLayout checks and
 * that FindControlLayout searches.
 */
#include "platform/toolkit/window_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace lanzhou {
namespace {

using P = Property;

// The four place and size properties; every kind has them, and ClassOf maps them to kPosition.
bool IsPlace(Property p) {
  return p == P::kLeft || p == P::kTop || p == P::kWidth || p == P::kHeight;
}

}  // namespace

bool ControlHasProperty(ControlKind kind, Property p) {
  // Every control and the window have a place, a size, a visible and a disabled state.
  if (IsPlace(p) || p == P::kVisible || p == P::kDisabled) return true;
  // Beyond the shared ones, each kind adds only the properties listed here. Shape boxes and status
  // bars add none, so, say, GetText of a status bar's kText aborts.
  switch (kind) {
    case ControlKind::kEditBox:
      return p == P::kText;
    case ControlKind::kRadioButton:
    case ControlKind::kCheckBox:
      return p == P::kCaption || p == P::kSelected;
    case ControlKind::kLabel:
    case ControlKind::kButton:
    case ControlKind::kGroupBox:
    case ControlKind::kWindow:
      return p == P::kCaption;
    case ControlKind::kBrowser:
      return p == P::kAddress || p == P::kStatusText || p == P::kTitle;
    case ControlKind::kShapeBox:
    case ControlKind::kStatusBar:
      return false;
  }
  // Reached only for a value outside the enumerators, which is treated as lacking the property.
  return false;
}

bool PropertyIsReadOnly(Property p) { return p == P::kStatusText || p == P::kTitle; }

bool ControlHoldsChildren(ControlKind kind) {
  return kind == ControlKind::kGroupBox || kind == ControlKind::kShapeBox;
}

bool ValidateWindowLayout(const WindowLayout& layout) {
  // Names of earlier rows that hold children. A row's parent must already be here, so a parent
  // named later in the table, or a parent that is a label, fails.
  std::set<std::string, std::less<>> containers;
  std::set<std::string, std::less<>> names;
  for (const ControlLayout& row : layout.controls) {
    // An empty name is how kWindowItself addresses the window, and the window is no row of its own
    // table, so both are refused.
    if (row.name.empty() || row.kind == ControlKind::kWindow) return false;
    if (!row.parent.empty() && containers.count(row.parent) == 0) return false;
    // insert reports false for a name already seen, so a duplicate fails wherever its first row
    // stood.
    if (!names.insert(row.name).second) return false;
    // Added only after this row's parent check, so a box cannot name itself as its parent.
    if (ControlHoldsChildren(row.kind)) containers.insert(row.name);
  }
  return true;
}

void ReportControlMisuse(std::string_view window, std::string_view control, std::string_view what) {
  // %.*s prints a string_view that need not end in a null byte; its length is cast to int because
  // printf requires that.
  std::fprintf(stderr, "lanzhou: programming error: control '%.*s' of window '%.*s' has no %.*s\n",
               static_cast<int>(control.size()), control.data(), static_cast<int>(window.size()),
               window.data(), static_cast<int>(what.size()), what.data());
  std::abort();
}

PropertyClass ClassOf(Property p) {
  if (IsPlace(p)) return PropertyClass::kPosition;
  if (p == P::kDisabled || p == P::kVisible || p == P::kSelected) return PropertyClass::kFlag;
  return PropertyClass::kText;
}

void RequireProperty(ControlKind kind, std::string_view window, std::string_view control,
                     Property p, PropertyClass as) {
  // Checked first, so a property the kind lacks is reported by its bare name ("has no text" for a
  // button's kText), even when the class is wrong too.
  if (!ControlHasProperty(kind, p)) ReportControlMisuse(window, control, PropertyName(p));
  if (ClassOf(p) != as) {
    // Indexed by the PropertyClass value in its declared order kText, kFlag, kPosition, so GetFlag
    // of kLeft reports "left as a flag".
    const char* names[] = {" as a text", " as a flag", " as a position"};
    ReportControlMisuse(window, control,
                        PropertyName(p) + std::string(names[static_cast<int>(as)]));
  }
}

void RequireWritableProperty(ControlKind kind, std::string_view window, std::string_view control,
                             Property p, PropertyClass as) {
  RequireProperty(kind, window, control, p, as);
  // Runs only after the kind and class checks pass, so SetText of a browser's kTitle aborts with
  // "writable title".
  if (PropertyIsReadOnly(p)) {
    ReportControlMisuse(window, control, std::string("writable ") + PropertyName(p));
  }
}

void RequireStatusBar(ControlKind kind, std::string_view window, std::string_view control) {
  if (kind != ControlKind::kStatusBar) ReportControlMisuse(window, control, "status panes");
}

const char* PropertyName(Property p) {
  switch (p) {
    case P::kText:
      return "text";
    case P::kCaption:
      return "caption";
    case P::kAddress:
      return "address";
    case P::kStatusText:
      return "status text";
    case P::kTitle:
      return "title";
    case P::kDisabled:
      return "disabled";
    case P::kVisible:
      return "visible";
    case P::kSelected:
      return "selected";
    case P::kLeft:
      return "left";
    case P::kTop:
      return "top";
    case P::kWidth:
      return "width";
    case P::kHeight:
      return "height";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name) {
  // Linear search in table order. ValidateWindowLayout keeps names unique, so in a valid table the
  // first match is the only one.
  auto it = std::find_if(window.controls.begin(), window.controls.end(),
                         [&](const ControlLayout& control) { return control.name == name; });
  return it == window.controls.end() ? nullptr : &*it;
}

ControlLayout ControlRow(std::string_view name, ControlKind kind, std::string_view parent, int left,
                         int top, int width, int height, const Text& text) {
  // Fields not passed keep ControlLayout's defaults: visible, enabled, bordered, and colour -1 for
  // labels.
  ControlLayout row;
  row.name = name;
  row.kind = kind;
  row.parent = parent;
  row.left = left;
  row.top = top;
  row.width = width;
  row.height = height;
  row.text = text;
  return row;
}

}  // namespace lanzhou
