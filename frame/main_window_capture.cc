#include "frame/main_window_capture.h"

#include "frame/main_window_controls.h"

namespace lanzhou {

namespace mw = main_window;

Text MainWindowCapture::DefaultSuffix() {
  return toolkit_.GetText(mw::kName, mw::kSuffixBox, Property::kText);
}

bool MainWindowCapture::RewriteLinks() {
  return toolkit_.GetFlag(mw::kName, mw::kRewriteCheck, Property::kSelected);
}

bool MainWindowCapture::SaveAll() {
  return toolkit_.GetFlag(mw::kName, mw::kSaveAllRadio, Property::kSelected);
}

void MainWindowCapture::AppendLog(std::string_view text) {
  // One toolkit call, so that the check for the window and the insertion happen together on
  // the UI thread: no other thread can unload the window between them.
  toolkit_.AppendText(mw::kName, mw::kLogBox, Text(text));
}

Text MainWindowCapture::Address() {
  return toolkit_.GetText(mw::kName, mw::kAddressBox, Property::kText);
}

void MainWindowCapture::SetStartCaption(const Text& caption) {
  toolkit_.SetText(mw::kName, mw::kStartButton, Property::kCaption, caption);
}

void MainWindowCapture::SetStartDisabled(bool disabled) {
  toolkit_.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, disabled);
}

void MainWindowCapture::SetPreviewDisabled(bool disabled) {
  toolkit_.SetFlag(mw::kName, mw::kPreviewButton, Property::kDisabled, disabled);
}

void MainWindowCapture::SetOpenFolderDisabled(bool disabled) {
  toolkit_.SetFlag(mw::kName, mw::kOpenFolderButton, Property::kDisabled, disabled);
}

void MainWindowCapture::SetLogPanelVisible(bool visible) {
  toolkit_.SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, visible);
}

}  // namespace lanzhou
