#include "capture_window/capture_window_layout.h"

namespace lanzhou {

WindowLayout CaptureWindowLayout() {
  WindowLayout w;
  w.name = capture_window::kName;
  w.width = 1000;
  w.height = 700;
  w.maximize_box = true;
  return w;
}

}  // namespace lanzhou
