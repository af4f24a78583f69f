// From the address of a cached resource to the pieces of its local path, and the folders that
// hold it. The local tree mirrors the address: a record of the target site lies at capture
// folder + "\" + UrlFolderPart + "\" + file name, a record kept only in save-all mode at
// capture folder + "\" + SaveAllFolderPart + "\" + file name.
//
// The first three operations are text work only; each replaces every "\" of the caller's
// address with "/" in place, so the caller's text holds no "\" afterwards. They make no check
// of the address's form and report nothing. All searches except the one for the scheme are
// case-sensitive, and all step by GBK characters. Called on the capture thread.
#ifndef CAPTURE_URL_MAPPING_H_
#define CAPTURE_URL_MAPPING_H_

#include "capture/capture_context.h"
#include "capture/capture_controls.h"
#include "runtime/text.h"

namespace lanzhou {

// The position just after the scheme of `address`: 9 when it begins with "https://" (in any
// letter case), otherwise 8, just after "http://" or any other seven characters.
int PositionAfterScheme(const Text& address);

// The folders between the host and the file name, joined by "/", without "/" at either end;
// may be empty. The host ends at the first "/" from PositionAfterScheme, so http and https
// addresses of one site give the same folders. A "/?" ends the folders at its "/".
// http://site/a/b/page.htm and https://site/a/b/page.htm give a/b.
Text UrlFolderPart(Text& address);

// The text after the last "/" up to the first "?" after it; "index." + the default suffix
// (read from `controls` at each call) when that is empty. Never empty.
Text UrlFileName(Text& address, CaptureControls& controls);

// The address without "http://" and "https://" (exact lower case, wherever they stand), cut
// after its last "/", or before a "/?" when one occurs; may be empty.
// http://site/a/b/page.htm gives site/a/b/, http://site/a/?id=1 gives site/a.
Text SaveAllFolderPart(Text& address);

// Creates, one level at a time, every folder of `path` below context.run_directory ("/" or
// "\" separated, normally beginning with "\"). Empty pieces add no level; failures (a folder
// that exists, a name that cannot be made) are passed over. A ".." piece ends the chain, so
// nothing is created outside the run directory; an empty run directory creates nothing.
void MakeFolderChain(const CaptureContext& context, const Text& path);

}  // namespace lanzhou

#endif  // CAPTURE_URL_MAPPING_H_
