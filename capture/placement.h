// Putting one file of the browser cache at its place in the capture folder.
#ifndef CAPTURE_PLACEMENT_H_
#define CAPTURE_PLACEMENT_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

// Places the cached file `source` at the local path that `target` names, after the address:
//  - the folders of `target` stay, its file name becomes UrlFileName(address); copy counters
//    "[2].", "[3].", "[4]." become ".";
//  - a source named like a text file (".txt", any case) loses every ".txt" of the target and
//    gains "." + the default suffix when its folder is named exactly like the target host;
//  - these two repairs leave the capture folder (run directory + "\" + target host) alone
//    when the target lies in it (else the run directory), so they never move a file out of it;
//  - a source whose cache name is derived from a host name ("_com[1]." and the like, any case)
//    becomes "index." + the default suffix in the target's folder;
//  - a file or folder that exists at the final path is never replaced: the line
//    "有文件存在，跳过:" + address + "\r\n" goes to the log instead;
//  - except when this run wrote that file for an address that differs from `address` only in
//    its query ("list.asp?id=1" before "list.asp?id=2"): the file is then written beside it,
//    under QueryVariantName (query_variant.h), with the line "查询不同，另存:" + address +
//    "，文件:" + its path in the capture folder + "\r\n"; when that place is taken too, the
//    line of the existing file is written instead. The first keeps its name and bytes;
//  - a final path holding a ".." piece (the repairs above can make one out of a folder name
//    such as ".[2]." or "...txt") is not written: the line "路径越出目录，跳过:" + address +
//    "\r\n" goes to the log instead;
//  - with link rewriting on, a file of a media kind (".swf", ".jpg", ".gif", ".png", ".bmp",
//    ".tif", any case) is copied and any other file is written with RewriteLinks applied for
//    context.target_host (an unreadable source gives an empty file); with it off, every file
//    is copied. A file of a cache the run owns may be moved into place instead, rewritten
//    there as needed (MoveOwnedCachedFile).
// The placed file is always writable by its owner, whatever the cached file's mode. A source
// that is no regular file (a link, a FIFO, a device) is never opened.
// `target` ends as the final local path, `address` with every "\" turned into "/". The default
// suffix, the rewrite switch and the log are used through context.controls at each call.
// A copy or write that fails adds one to context.unwritten_files; nothing is logged for it.
// Called on the capture thread.
void PlaceCapturedFile(CaptureContext& context, Text& source, Text& target, Text& address);

}  // namespace lanzhou

#endif  // CAPTURE_PLACEMENT_H_
