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

// For a run of the window that has read the cache and goes on to fill the site folder: the
// browser cache, packaged as a web archive WWW.wacz beside the site folder WWW, and a log line
// "网页存档已保存:" + its path (or "网页存档无法保存:" + the reason). Nothing for a run that
// stops or changes nothing. Called on the capture thread.
void WriteCaptureWacz(const CaptureContext& context, CaptureControls& controls,
                      const Text& address);

// The log as the program's own runs write it: every call goes to `controls`, except that
// just before the run reports the transfer into the site folder ("下载完毕，正在转移文件:"),
// when the cache has been read and the run will finish, WriteCaptureWacz packages the cache.
// Its line thus comes before the run's closing lines, which stay as they are.
class ArchivingControls : public CaptureControls {
 public:
  ArchivingControls(CaptureControls& controls, CaptureRunWindow& window)
      : controls_(controls), window_(window) {}
  // The run whose cache is packaged; set once the run's context exists.
  void Watch(const CaptureContext* context) { context_ = context; }

  Text DefaultSuffix() override { return controls_.DefaultSuffix(); }
  bool RewriteLinks() override { return controls_.RewriteLinks(); }
  bool SaveAll() override { return controls_.SaveAll(); }
  void AppendLog(std::string_view text) override;

 private:
  CaptureControls& controls_;
  CaptureRunWindow& window_;
  const CaptureContext* context_ = nullptr;
};

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_CAPTURE_H_
