// What the GTK backend keeps for each loaded window and each of its controls. UI thread only.
#ifndef PLATFORM_TOOLKIT_GTK_WINDOW_STATE_H_
#define PLATFORM_TOOLKIT_GTK_WINDOW_STATE_H_

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/browser_view.h"
#include "platform/toolkit/window_layout.h"

namespace lanzhou::gtk {

struct Control {
  ControlKind kind = ControlKind::kLabel;
  std::string parent;
  GtkWidget* outer = nullptr;    // the widget placed in the parent's place
  GtkWidget* place = nullptr;    // where the children go: group boxes and shape boxes
  GtkWidget* content = nullptr;  // what shows the text: label, button, entry, text view, frame
  Text address;                  // browser controls
  std::unique_ptr<BrowserControlView> view;
  std::vector<GtkWidget*> panes;  // status bars
  std::vector<int> pane_widths;
};

struct Window {
  WindowLayout layout;
  GtkWidget* window = nullptr;
  GtkWidget* client = nullptr;  // the client area: a place holding the controls
  std::map<std::string, Control, std::less<>> controls;
  // One hidden member of each parent's radio group: pressing it leaves the group with no
  // button pressed, which a table may ask for.
  std::map<std::string, GtkWidget*, std::less<>> radio_none;
  int modal_above = 0;  // modal windows shown above this one: while > 0 it takes no input
  bool disabled = false;
  GdkRectangle last_outer{-1, -1, -1, -1};
};

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_WINDOW_STATE_H_
