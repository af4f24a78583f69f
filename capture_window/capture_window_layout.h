// The capture window as data: the window in which the user browses the pages to capture,
// shown modally by the main window's Start handler.
#ifndef CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_
#define CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_

#include <string_view>

#include "platform/toolkit/window_layout.h"

namespace lanzhou {

namespace capture_window {
inline constexpr std::string_view kName = "捕获窗口";
}  // namespace capture_window

// 1000 x 700, fixed border, a maximise box, centred, Esc closes it, no caption at load.
WindowLayout CaptureWindowLayout();

}  // namespace lanzhou

#endif  // CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_
