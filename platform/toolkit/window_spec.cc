/*
 * Finds a window spec's control by name, giving the first match or nullptr.
 */
#include "platform/toolkit/window_spec.h"

namespace lanzhou {

const ControlSpec* FindControlSpec(const WindowSpec& window, std::string_view name) {
  for (const ControlSpec& control : window.controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

}  // namespace lanzhou
