#include "platform/toolkit/window_layout.h"

namespace lanzhou {
namespace {

using P = Property;

bool IsPlace(Property p) {
  return p == P::kLeft || p == P::kTop || p == P::kWidth || p == P::kHeight;
}

}  // namespace

bool ControlHasProperty(ControlKind kind, Property p) {
  // Every control and the window have a place, a size, a visible and a disabled state.
  if (IsPlace(p) || p == P::kVisible || p == P::kDisabled) return true;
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
  return false;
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
  return "?";
}

const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name) {
  for (const ControlLayout& control : window.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

ControlLayout ControlRow(std::string_view name, ControlKind kind, std::string_view parent, int left,
                         int top, int width, int height, const Text& text) {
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
