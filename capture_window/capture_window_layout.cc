/*
 * Builds the capture window's layout as data. It sets the window's size and flags first, then
 * pushes one ControlRow per control with its left, top, width and height. The lines after each
 * push adjust the font, colour or style of the row just added.
 */
#include "capture_window/capture_window_layout.h"

#include "runtime/gbk.h"
#include "runtime/system_texts.h"

namespace lanzhou {

namespace {

namespace cw = capture_window;

// Colour values for the hint and note labels.
constexpr int kDarkGreen = 0x008000;
constexpr int kDarkCyan = 0x008080;

}  // namespace

WindowLayout CaptureWindowLayout() {
  using K = ControlKind;
  WindowLayout w;
  w.name = cw::kName;
  w.width = 1000;
  w.height = 700;
  w.resizable = false;
  w.maximize_box = true;
  w.centred = true;
  w.escape_closes = true;

  auto& c = w.controls;
  // c.back() is the row just pushed, and the assignments that follow style that control.
  c.push_back(ControlRow(cw::kHintLabel, K::kLabel, "", 31, 5, 369, 56, texts::kClickPagesHint));
  c.back().font_family = texts::kFontName;
  c.back().font_pixels = 16;
  c.back().bold = true;
  c.back().color = kDarkGreen;
  c.push_back(ControlRow(cw::kNoteLabel, K::kLabel, "", 400, 24, 208, 24, texts::kOnlyLoadedNote));
  c.back().color = kDarkCyan;
  c.push_back(ControlRow(cw::kMadeForLabel, K::kLabel, "", 864, 32, 120, 40, texts::kMadeFor));
  // Between the note (ending at 608) and the dedication (from 864), level with the note.
  c.push_back(ControlRow(cw::kAutopilotButton, K::kCheckBox, "", 672, 22, 112, 28,
                         GbkFromUtf8(cw::kAutopilotCaption)));
  // Makes the check box draw as a toggle button.
  c.back().push_like = true;
  // No address at load: the created handler sets it.
  c.push_back(ControlRow(cw::kBrowser, K::kBrowser, "", 0, 73, 993, 561));
  // Matches what StatusBarPlaceFor gives for the 1000 x 700 load size.
  c.push_back(ControlRow(cw::kStatusBar, K::kStatusBar, "", 0, 652, 994, 24));
  return w;
}

}  // namespace lanzhou
