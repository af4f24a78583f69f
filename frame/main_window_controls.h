// The main window as data: its settings and its table of controls, shared by the GTK and the
// headless toolkit backends, and the names by which the other parts of the program address
// its controls.
#ifndef FRAME_MAIN_WINDOW_CONTROLS_H_
#define FRAME_MAIN_WINDOW_CONTROLS_H_

#include <string_view>

#include "platform/toolkit/window_layout.h"

namespace lanzhou {

// Window and control names (identifiers, UTF-8).
namespace main_window {
inline constexpr std::string_view kName = "启动窗口";
inline constexpr std::string_view kDescriptionGroup = "分组框2";
inline constexpr std::string_view kDescriptionLabel = "标签2";
inline constexpr std::string_view kAddressLabel = "标签1";
inline constexpr std::string_view kAddressBox = "编辑框1";
inline constexpr std::string_view kOptionsGroup = "分组框1";
inline constexpr std::string_view kSiteHostRadio = "单选框1";
inline constexpr std::string_view kSaveAllRadio = "单选框2";
inline constexpr std::string_view kRewriteCheck = "选择框1";
inline constexpr std::string_view kSuffixLabel = "标签4";
inline constexpr std::string_view kSuffixBox = "后缀";
inline constexpr std::string_view kStartButton = "按钮1";
inline constexpr std::string_view kPreviewButton = "按钮2";
inline constexpr std::string_view kOpenFolderButton = "按钮3";
inline constexpr std::string_view kSupportedLabel = "标签5";
inline constexpr std::string_view kContactLabel = "标签3";
inline constexpr std::string_view kBrowser = "超文本浏览框1";
inline constexpr std::string_view kLogPanel = "外形框1";
inline constexpr std::string_view kLogGroup = "分组框3";
inline constexpr std::string_view kLogBox = "编辑框2";
inline constexpr std::string_view kCopyLogButton = "按钮5";
inline constexpr std::string_view kCloseLogButton = "按钮4";
}  // namespace main_window

// The main window at load: 382 x 349, fixed border, centred, Esc closes it; every control with
// its kind, parent, position, size, text and initial state. Texts that start-up sets later
// (description, contact note, browser page) are empty here.
WindowLayout MainWindowLayout();

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_CONTROLS_H_
