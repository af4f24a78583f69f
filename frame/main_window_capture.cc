/*
 * Maps each capture-side call onto one toolkit call against a named control of the main window. It
 * also packages the browser cache as a WACZ when a run reaches its transfer step.
 * ArchivingControls sits between a run and the real controls and looks at every log line. The line
 * that starts with the transfer text triggers WriteCaptureWacz before the line is passed on.
 * WriteCaptureWacz reads the run's context, so Watch must already have been given that context, or
 * nothing is packaged.
 */
#include "frame/main_window_capture.h"

#include "archive/cache_archives.h"
#include "frame/main_window_controls.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"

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

void WriteCaptureWacz(const CaptureContext& context, CaptureControls& controls,
                      const Text& address) {
  const bool stop = context.stop_requested != nullptr && context.stop_requested->load();
  // Each of these ends the run before the site folder is filled, so nothing is packaged and no log
  // line is written.
  if (stop || context.stopped || context.run_directory_unusable || context.host_unusable ||
      context.listing_failed || context.capture_folder_refused) {
    return;
  }
  const Text wacz = ConcatText({context.run_directory, texts::kSiteFolder, ".wacz"});
  // By field order the archive path lands in warc_path. The next two lines move it to wacz_path
  // and clear warc_path, so only a WACZ is asked for.
  CacheArchiveRequest request{NativePath(context.cache_root), Utf8FromGbk(address),
                              Utf8FromGbk(texts::kAppTitle), NativePath(wacz), ""};
  request.wacz_path = request.warc_path;
  request.warc_path.clear();
  CacheArchiveReport report;
  std::string error;
  if (WriteCacheArchives(request, &report, &error)) {
    controls.AppendLog(ConcatText({texts::kWaczWritten, wacz, texts::kLineEnd}));
  } else {
    // The error comes back as UTF-8 and is turned into GBK for the log.
    controls.AppendLog(ConcatText({texts::kWaczNotWritten, GbkFromUtf8(error), texts::kLineEnd}));
  }
}

void ArchivingControls::AppendLog(std::string_view text) {
  // With no watched run, every line passes through unchanged. Packaging runs before the line is
  // forwarded, so its own line comes before the transfer line.
  if (context_ != nullptr && text.starts_with(texts::kTransferring)) {
    WriteCaptureWacz(*context_, controls_, window_.Address());
  }
  controls_.AppendLog(text);
}

}  // namespace lanzhou
