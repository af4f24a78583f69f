// The capture's view of the main window: the options it reads (后缀, 选择框1, 单选框2), the
// log it appends to (编辑框2) and the controls the capture run sets (编辑框1, 按钮1 to 按钮3,
// 外形框1), served from the main window of a toolkit. Works with either backend; every call
// goes through the toolkit, which makes it take effect in the order issued. The window must
// be loaded while a capture uses it (else the runtime error ends the process).
#ifndef FRAME_MAIN_WINDOW_CAPTURE_H_
#define FRAME_MAIN_WINDOW_CAPTURE_H_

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

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_CAPTURE_H_
