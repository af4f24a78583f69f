// The capture's view of the main window: the options it reads (后缀, 选择框1, 单选框2), the
// log it appends to (编辑框2) and the controls the capture run sets (编辑框1, 按钮1 to 按钮3,
// 外形框1), served from the main window of a toolkit. Works with either backend; every call
// goes through the toolkit, which makes it take effect in the order issued. The window must
// be loaded while a capture uses it (else the runtime error ends the process).
#ifndef FRAME_MAIN_WINDOW_CAPTURE_H_
#define FRAME_MAIN_WINDOW_CAPTURE_H_

#include "capture/capture_context.h"
#include "capture/capture_controls.h"
#include "capture/capture_run.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

class MainWindowCapture : public CaptureControls, public CaptureRunWindow {
 public:
  explicit MainWindowCapture(Toolkit& toolkit) : toolkit_(toolkit) {}

  Text DefaultSuffix() override;
  bool RewriteLinks() override;
  bool SaveAll() override;
  void AppendLog(std::string_view text) override;

  Text Address() override;
  void SetStartCaption(const Text& caption) override;
  void SetStartDisabled(bool disabled) override;
  void SetPreviewDisabled(bool disabled) override;
  void SetOpenFolderDisabled(bool disabled) override;
  void SetLogPanelVisible(bool visible) override;

 private:
  Toolkit& toolkit_;
};

// After a run of the window that got as far as the site folder: the browser cache the run
// read, packaged as a web archive WWW.wacz beside the site folder WWW, and a log line
// "网页存档已保存:" + its path (or "网页存档无法保存:" + the reason). Nothing for a run that
// stopped or changed nothing. Called on the capture thread.
void WriteCaptureWacz(const CaptureContext& context, CaptureControls& controls,
                      const Text& address);

// The window as the program's own runs see it: the calls go to `window`, except that just
// before the run shows its log panel (its last step, by which the user sees that it ended)
// WriteCaptureWacz packages the cache, so that its log line comes before the run's end.
class ArchivingRunWindow : public CaptureRunWindow {
 public:
  ArchivingRunWindow(CaptureRunWindow& window, const CaptureContext& context)
      : window_(window), context_(context) {}

  Text Address() override { return window_.Address(); }
  void SetStartCaption(const Text& caption) override { window_.SetStartCaption(caption); }
  void SetStartDisabled(bool disabled) override { window_.SetStartDisabled(disabled); }
  void SetPreviewDisabled(bool disabled) override { window_.SetPreviewDisabled(disabled); }
  void SetOpenFolderDisabled(bool disabled) override { window_.SetOpenFolderDisabled(disabled); }
  void SetLogPanelVisible(bool visible) override;

 private:
  CaptureRunWindow& window_;
  const CaptureContext& context_;
};

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_CAPTURE_H_
