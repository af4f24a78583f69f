// What the GUI tests share: waiting for a state while serving events, running the X tools a
// user's actions come from, and finding windows on the display.
#ifndef TESTS_GUI_GUI_SUPPORT_H_
#define TESTS_GUI_GUI_SUPPORT_H_

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace lanzhou::testing {

// Serves the UI thread's events until `done` holds; false when it still does not after
// `seconds` (a generous bound: the tests wait for states, never for a time).
bool ServeUntil(const std::function<bool()>& done, int seconds = 60);

// Starts a program (xdotool, xclip, import) without waiting for it.
void StartProgram(const std::vector<std::string>& argv);
// Runs a program while serving events (it may need this process to answer, as xclip does),
// and returns its standard output; `ok` tells whether it ended with status 0.
std::string RunProgram(const std::vector<std::string>& argv, bool* ok = nullptr);

// The X window id of a toplevel, as xdotool and import want it.
std::string XidOf(GtkWidget* toplevel);
// A mapped toplevel whose title is `title` (UTF-8), or null.
GtkWidget* FindMappedToplevel(const std::string& title);
// Where a widget's top-left corner is on the screen.
GdkPoint ScreenPlaceOf(GtkWidget* widget);

// Serves events until the window has been drawn since this call (a state change is on screen).
bool WaitForDrawing(GtkWidget* toplevel);

// Every widget under `root` (itself included) for which `match` holds.
std::vector<GtkWidget*> FindWidgets(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);

}  // namespace lanzhou::testing

#endif  // TESTS_GUI_GUI_SUPPORT_H_
