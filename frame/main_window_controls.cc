/*
 * Builds the main window as a WindowLayout value: the window's name, caption and size, then one
 * ControlRow per control in the order the rows are added. Each row gives the control's name, kind
 * and parent (empty for the window itself), then its left, top, width, height and, where it has
 * one, its initial text. Flags such as selected, disabled or visible are then set on the row just
 * pushed, through c.back(). The names come from main_window, and the handlers and the capture view
 * reach the same controls through them.
 */
#include "frame/main_window_controls.h"

#include "runtime/system_texts.h"

namespace lanzhou {

WindowLayout MainWindowLayout() {
  using K = ControlKind;
  namespace mw = main_window;
  WindowLayout w;
  w.name = mw::kName;
  w.caption = texts::kAppTitle;
  w.width = 382;
  w.height = 349;

  auto& c = w.controls;
  c.push_back(ControlRow(mw::kDescriptionGroup, K::kGroupBox, "", 16, 12, 344, 108,
                         texts::kDescriptionGroup));
  c.push_back(ControlRow(mw::kDescriptionLabel, K::kLabel, mw::kDescriptionGroup, 8, 18, 328, 82));
  c.push_back(ControlRow(mw::kAddressLabel, K::kLabel, "", 19, 129, 31, 24, texts::kAddressLabel));
  c.push_back(
      ControlRow(mw::kAddressBox, K::kEditBox, "", 54, 128, 306, 27, texts::kDefaultAddress));
  c.push_back(ControlRow(mw::kOptionsGroup, K::kGroupBox, "", 16, 161, 344, 36));
  c.push_back(ControlRow(mw::kSiteHostRadio, K::kRadioButton, mw::kOptionsGroup, 5, 10, 56, 21,
                         texts::kSiteHostMode));
  c.push_back(ControlRow(mw::kSaveAllRadio, K::kRadioButton, mw::kOptionsGroup, 63, 10, 56, 21,
                         texts::kSaveAllMode));
  // c.back() is the row just pushed, so this selects 单选框2. Save-all is therefore the starting mode
  // that SaveAll reads, and 单选框1 starts unselected.
  c.back().selected = true;
  c.push_back(ControlRow(mw::kRewriteCheck, K::kCheckBox, mw::kOptionsGroup, 130, 8, 68, 24,
                         texts::kRewriteLinksOption));
  // Link rewriting starts switched on, as RewriteLinks reads it.
  c.back().selected = true;
  c.push_back(ControlRow(mw::kSuffixLabel, K::kLabel, mw::kOptionsGroup, 210, 7, 48, 24,
                         texts::kDefaultSuffixLabel));
  c.push_back(ControlRow(mw::kSuffixBox, K::kEditBox, mw::kOptionsGroup, 263, 11, 41, 18,
                         texts::kDefaultSuffix));
  c.push_back(ControlRow(mw::kStartButton, K::kButton, "", 23, 209, 112, 42, texts::kStartCaption));
  c.push_back(
      ControlRow(mw::kPreviewButton, K::kButton, "", 136, 209, 106, 42, texts::kPreviewCaption));
  // Preview and Open-folder start disabled. MainWindowCapture turns them on through
  // SetPreviewDisabled and SetOpenFolderDisabled.
  c.back().disabled = true;
  c.push_back(ControlRow(mw::kOpenFolderButton, K::kButton, "", 242, 209, 112, 42,
                         texts::kOpenFolderCaption));
  c.back().disabled = true;
  c.push_back(
      ControlRow(mw::kSupportedLabel, K::kLabel, "", 19, 261, 350, 24, texts::kSupportedLabel));
  c.push_back(ControlRow(mw::kContactLabel, K::kLabel, "", 32, 291, 328, 20));
  // Outside the window's area: loaded but never seen.
  c.push_back(ControlRow(mw::kBrowser, K::kBrowser, "", 488, 414, 100, 100));
  // The log panel comes after the controls it covers, so it is drawn above them.
  c.push_back(ControlRow(mw::kLogPanel, K::kShapeBox, "", 8, 29, 360, 272));
  // The log panel starts hidden. SetLogPanelVisible shows it, and CloseLogHandler hides it again.
  c.back().visible = false;
  c.push_back(
      ControlRow(mw::kLogGroup, K::kGroupBox, mw::kLogPanel, 8, 8, 344, 256, texts::kLogGroup));
  c.push_back(ControlRow(mw::kLogBox, K::kEditBox, mw::kLogGroup, 8, 16, 328, 192));
  // This multi-line box is where AppendLog writes and what CopyLogHandler copies.
  c.back().multi_line = true;
  c.back().scroll_bars = true;
  c.back().border = false;
  c.push_back(ControlRow(mw::kCopyLogButton, K::kButton, mw::kLogGroup, 80, 216, 80, 32,
                         texts::kCopyCaption));
  c.push_back(ControlRow(mw::kCloseLogButton, K::kButton, mw::kLogGroup, 176, 215, 80, 32,
                         texts::kCloseCaption));
  return w;
}

}  // namespace lanzhou
