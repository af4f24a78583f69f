// Record selection: what one line of the cache listing yields in the capture folder.
#ifndef CAPTURE_RECORD_SELECTION_H_
#define CAPTURE_RECORD_SELECTION_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

// Handles one line of the cache listing (seven TAB-separated fields per record line):
// - "URL" lines of the target host, and in save-all mode of every host, have their folder
//   chain made and their cached file placed: from the listed sub-folder when it holds a
//   regular file of the listed name whose size matches "Content-Length: " (any size when the
//   stored headers have no "Content-Length: "), else from FindCachedFile. A listed file that
//   is a symbolic link, a FIFO, a device or a folder, or a sub-folder that is a link or names
//   no single folder of the cache, is never read;
// - "RED" and "LEA" lines are logged as "正在下载:" + address, then fetched over HTTP and
//   written to their local path; a fetch too slow by context.download_timeouts is given up,
//   leaves no file, is logged as "下载过慢，已放弃:" + address and adds one to
//   context.unwritten_files;
// - every other line does nothing.
// A record line replaces context.current_record (its address field ends with "/" for "\").
// A record whose folder or file would lie outside the capture folder yields nothing (no
// folder, no file, no download) and logs "路径越出目录，跳过:" + address. Failures are passed
// over silently. Runs on the capture thread; reads 单选框2 through context.controls each
// time a record of another host is handled.
void ProcessListingLine(CaptureContext& context, const Text& line);

// The number after "Content-Length: " in the stored headers, up to the next two blanks;
// 0 when there is none.
std::int64_t ExpectedSize(const Text& headers);

// True when the address names the target host: "/" + host, or failing that "/www." + host,
// occurs in it (with "\" read as "/"), letters compared without regard to case.
bool BelongsToTargetHost(const Text& address, const Text& target_host);

}  // namespace lanzhou

#endif  // CAPTURE_RECORD_SELECTION_H_
