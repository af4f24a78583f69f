// The backend's base style: what brings every widget to the table's size. A skin style sheet
// added at application priority goes on top of it.
#ifndef PLATFORM_TOOLKIT_GTK_STYLE_H_
#define PLATFORM_TOOLKIT_GTK_STYLE_H_

namespace lanzhou::gtk {

// The style class of every window the backend makes.
inline constexpr char kWindowClass[] = "lanzhou";

// Installs the base style for the default screen, once per process. UI thread.
void InstallBaseStyle();

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_STYLE_H_
