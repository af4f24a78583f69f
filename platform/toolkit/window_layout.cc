#include "platform/toolkit/window_layout.h"

namespace lanzhou {

const ControlLayout* FindControlLayout(const WindowLayout& window, std::string_view name) {
  for (const ControlLayout& control : window.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

}  // namespace lanzhou
