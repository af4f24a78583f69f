// What the capture reads from and writes to the main window while it runs. The main window
// serves it from its controls; tests give plain values. Called from the capture thread; every
// call takes effect in the order issued.
#ifndef CAPTURE_CAPTURE_CONTROLS_H_
#define CAPTURE_CAPTURE_CONTROLS_H_

#include "runtime/text.h"

namespace lanzhou {

class CaptureControls {
 public:
  virtual ~CaptureControls() = default;
  // 后缀: the default suffix of index file names, read at each use.
  virtual Text DefaultSuffix() = 0;
  // 选择框1: rewrite absolute links in text files.
  virtual bool RewriteLinks() = 0;
  // 单选框2: save-all mode (records of every host are kept).
  virtual bool SaveAll() = 0;
  // 编辑框2: appends a GBK text at the end of the log.
  virtual void AppendLog(std::string_view text) = 0;
};

// Plain values, for tests and front ends without a window.
class PlainCaptureControls : public CaptureControls {
 public:
  Text DefaultSuffix() override { return suffix; }
  bool RewriteLinks() override { return rewrite_links; }
  bool SaveAll() override { return save_all; }
  void AppendLog(std::string_view text) override { log.append(text); }

  Text suffix = "htm";
  bool rewrite_links = true;
  bool save_all = true;
  Text log;
};

}  // namespace lanzhou

#endif  // CAPTURE_CAPTURE_CONTROLS_H_
