// The capture run: from the browser cache to the finished site folder.
#ifndef CAPTURE_CAPTURE_RUN_H_
#define CAPTURE_CAPTURE_RUN_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

// The main-window operations the run performs besides those of CaptureControls. The window
// serves them from its controls; each call takes effect before it returns, in the order
// issued. Called from the capture thread.
class CaptureRunWindow {
 public:
  virtual ~CaptureRunWindow() = default;
  // 编辑框1: the address as the Start handler left it.
  virtual Text Address() = 0;
  // 按钮1: the Start button's caption and disabled state.
  virtual void SetStartCaption(const Text& caption) = 0;
  virtual void SetStartDisabled(bool disabled) = 0;
  // 按钮2 (preview) and 按钮3 (open folder).
  virtual void SetPreviewDisabled(bool disabled) = 0;
  virtual void SetOpenFolderDisabled(bool disabled) = 0;
  // 外形框1: the log panel.
  virtual void SetLogPanelVisible(bool visible) = 0;
  // The run has read what it takes from the browser cache (or will read nothing more): a
  // capture that waits for the cache may begin. Called after the last record, and again
  // before the buttons are set at the run's end; the default does nothing.
  virtual void BrowserCacheRead() {}
};

// Captures the site whose address the window holds, in the surroundings that `context` was
// made with. Sets the run's target host and current record in `context`, has the index dumper
// list context.index_file into "tem.dat" in context.listing_folder, hands every listing line to
// ProcessListingLine, tells the window that the cache has been read, then puts the capture
// folder in the place of run directory\WWW (TransferCaptureToSite: renamed where possible,
// else copied; the site folder is at every moment the previous copy whole or the new one
// whole) and reports in the log (context.controls). The capture folder goes only once the site
// folder holds it whole; when it could not be placed the previous site folder stays and
// every file of the capture counts as not written. Something other than a real folder at the
// site folder's path (a symbolic link, a file) is neither followed nor touched: one log line
// "保存目录无法使用，..." + its path says so, and the capture folder stays. Files that could not
// be written are counted in context.unwritten_files and their number logged
// ("无法写入的文件数:" + n) before the last lines.
// Runs that change nothing, each ending with the buttons set as after any run:
//  - an empty run directory: one log line "程序所在目录的路径无法使用，..." and nothing else
//    (context.run_directory_unusable);
//  - a target host that cannot be a folder of its own (IsUsableCaptureHost; an address such as
//    "http:///host/"), where no record could be placed: the site folder stays as it is and one
//    log line "网址中没有可用作目录名的主机名，..." is written, before the dumper runs
//    (context.host_unusable);
//  - no listing (the dumper could not run or failed, or wrote no header line): the site folder
//    and any capture folder stay as they are and one log line "无法列出浏览器缓存，..." is
//    written (context.listing_failed);
//  - a capture folder that cannot be made afresh (a symbolic link, a file or anything but a
//    real folder stands at its path; a real folder left there is emptied and made anew): the
//    site folder stays as it is, nothing at that path is followed or removed, and one log line
//    "保存目录无法使用，..." + its path is written after the listing was read
//    (context.capture_folder_refused);
//  - context.stop_requested set: the run returns at the next record line, before the site
//    folder is touched, with no further log line or button change (context.stopped); during
//    a copy into the site folder's place, after the file in hand, leaving the previous site
//    folder and the capture folder as they were.
void CaptureRun(CaptureContext& context, CaptureRunWindow& window);

// The host of an address: from just after its scheme ("http://", or "https://" from the 9th
// character; PositionAfterScheme) to the next "/", or to its end.
Text TargetHostOf(const Text& address);

}  // namespace lanzhou

#endif  // CAPTURE_CAPTURE_RUN_H_
