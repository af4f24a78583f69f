/*
 * Builds the sample window the contract cases load on both backends: a 400 x 300 window with a
 * group box holding two radio buttons and a check box, a shape box holding one radio button,
 * single- and multi-line edit boxes, a label, two buttons, a browser and a status bar.
 */
#include "tests/platform/toolkit/toolkit_contract.h"

namespace lanzhou::testing {

WindowLayout SampleWindow(const char* name) {
  using K = ControlKind;
  WindowLayout w;
  w.name = name;
  w.caption = "title";
  w.width = 400;
  w.height = 300;
  // Radio button a starts selected in group; c starts selected as the only radio button in panel.
  ControlLayout a = ControlRow("a", K::kRadioButton, "group", 4, 16, 40, 24, "A");
  a.selected = true;
  ControlLayout check = ControlRow("check", K::kCheckBox, "group", 100, 16, 60, 24, "C");
  check.selected = true;
  ControlLayout c = ControlRow("c", K::kRadioButton, "panel", 2, 2, 40, 24, "only");
  c.selected = true;
  ControlLayout box = ControlRow("box", K::kEditBox, "", 10, 120, 200, 60, "start");
  box.multi_line = true;
  w.controls = {
      ControlRow("group", K::kGroupBox, "", 10, 10, 200, 50, "g"),
      a,
      ControlRow("b", K::kRadioButton, "group", 50, 16, 40, 24, "B"),
      check,
      ControlRow("panel", K::kShapeBox, "", 220, 10, 100, 50),
      c,
      ControlRow("line", K::kEditBox, "", 10, 70, 200, 24, "one line"),
      ControlRow("label", K::kLabel, "", 10, 96, 100, 20, "label text"),
      box,
      ControlRow("button", K::kButton, "", 220, 70, 80, 24, "push"),
      ControlRow("go", K::kButton, "", 220, 100, 80, 24, "go"),
      ControlRow("web", K::kBrowser, "", 10, 190, 300, 50, "about:blank"),
      ControlRow("bar", K::kStatusBar, "", 0, 248, 394, 24),
  };
  return w;
}

}  // namespace lanzhou::testing
