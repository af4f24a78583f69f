// Shows the main window on the GTK backend for a screen-reader test and prints, before it
// serves events, what a screen reader should find: one line per control that is on screen,
// "role<TAB>name<TAB>left<TAB>top<TAB>width<TAB>height<TAB>sensitive<TAB>checked", places in
// the window's client area, then "ready". Runs until the window is closed.
#include <cstdio>
#include <map>
#include <string>

#include "frame/main_window_controls.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"

namespace lanzhou {
namespace {

namespace mw = main_window;

// The roles a screen reader announces for the control kinds that have a name.
const char* RoleOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
      return "push button";
    case ControlKind::kRadioButton:
      return "radio button";
    case ControlKind::kCheckBox:
      return "check box";
    case ControlKind::kLabel:
      return "label";
    case ControlKind::kGroupBox:
      return "panel";
    case ControlKind::kEditBox:
      return "text";
    default:
      return nullptr;
  }
}

bool Shown(const WindowLayout& layout, const ControlLayout& row) {
  for (const ControlLayout* r = &row; r != nullptr; r = FindControlLayout(layout, r->parent)) {
    if (!r->visible) return false;
  }
  return true;
}

void PrintExpectations(const WindowLayout& layout) {
  // An edit box is named by the label beside it or the frame around it.
  std::map<std::string, std::string> edit_names = {
      {std::string(mw::kAddressBox), std::string(mw::kAddressLabel)},
      {std::string(mw::kSuffixBox), std::string(mw::kSuffixLabel)},
      {std::string(mw::kLogBox), std::string(mw::kLogGroup)}};
  for (const ControlLayout& row : layout.controls) {
    const char* role = RoleOf(row.kind);
    if (role == nullptr || !Shown(layout, row)) continue;
    Text name = row.text;
    if (row.kind == ControlKind::kEditBox)
      name = FindControlLayout(layout, edit_names[row.name])->text;
    if (name.empty()) continue;
    int left = row.left;
    int top = row.top;
    for (const ControlLayout* p = FindControlLayout(layout, row.parent); p != nullptr;
         p = FindControlLayout(layout, p->parent)) {
      left += p->left;
      top += p->top;
    }
    std::printf("%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", role, Utf8FromGbk(name).c_str(), left, top,
                row.width, row.height, row.disabled ? 0 : 1, row.selected ? 1 : 0);
  }
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace lanzhou

int main() {
  std::string why;
  auto toolkit = lanzhou::GtkToolkit::Create(&why);
  if (toolkit == nullptr) {
    std::fprintf(stderr, "show_main_window: %s\n", why.c_str());
    return 1;
  }
  lanzhou::WindowLayout layout = lanzhou::MainWindowLayout();
  if (!toolkit->LoadWindow(layout)) return 1;
  lanzhou::PrintExpectations(layout);
  toolkit->RunUntilNoWindow();
  return 0;
}
