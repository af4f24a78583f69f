// The capture window as data: the window in which the user browses the pages to capture,
// shown modally by the main window's Start handler.
#ifndef CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_
#define CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_

#include <string_view>

#include "platform/toolkit/window_layout.h"

namespace lanzhou {

// Window and control names (identifiers, UTF-8).
namespace capture_window {
inline constexpr std::string_view kName = "捕获窗口";
inline constexpr std::string_view kHintLabel = "标签1";
inline constexpr std::string_view kNoteLabel = "标签2";
inline constexpr std::string_view kMadeForLabel = "标签3";
inline constexpr std::string_view kAutopilotButton = "自动浏览按钮";
// The autopilot button's caption, in UTF-8 (the layout converts it).
inline constexpr std::string_view kAutopilotCaption = "自动浏览";
inline constexpr std::string_view kBrowser = "超文本浏览框1";
inline constexpr std::string_view kStatusBar = "状态条1";

// The status bar's panes, numbered from 0.
inline constexpr int kStatusPane = 0;
inline constexpr int kMessagePane = 1;
}  // namespace capture_window

// 1000 x 700 outer, centred, fixed border with a maximise box and a close box, Esc closes it,
// no caption at load; the three labels with their texts, fonts and colours, the autopilot's
// toggle button "自动浏览" (released) in the free space between the second and third label, the
// browser at 0, 73 (993 x 561) with no address, the status bar at 0, 652 (994 x 24) with no panes.
WindowLayout CaptureWindowLayout();

}  // namespace lanzhou

#endif  // CAPTURE_WINDOW_CAPTURE_WINDOW_LAYOUT_H_
