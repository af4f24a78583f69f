// What the preview server's window holds, in the program's language as its other windows
// ("网址" and "测试网站" are the main window's own words for the address and for this preview):
// a line that says what is served, the address as a link that opens the default browser, and
// a hint in two short lines on what the link and the close box do.
#ifndef PLATFORM_WEBSERVER_SERVER_WINDOW_CONTENT_H_
#define PLATFORM_WEBSERVER_SERVER_WINDOW_CONTENT_H_

#include <gtk/gtk.h>

#include <string>

namespace lanzhou::webserver {

inline constexpr char kServingText[] = "正在测试网站，WWW 目录的网址:";
inline constexpr char kHintText[] = "点击网址在浏览器中打开。\n关闭本窗口即停止测试。";

// The window for `address`, not shown yet; GTK must be initialised.
GtkWidget* NewServerWindow(const std::string& address);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_SERVER_WINDOW_CONTENT_H_
