#include "capture/path_guard.h"

#include "runtime/system_texts.h"
#include "runtime/text.h"
#include "runtime/text_list.h"

namespace lanzhou {

bool IsUsableCaptureHost(std::string_view host) {
  // An empty host would make the run directory itself the capture folder, ".." its parent,
  // and "WWW" the site folder, which the run empties before it copies: each would lose data
  // when the run deletes the capture folder after the copy.
  if (host.empty() || host == "." || host == "..") return false;
  if (FindText(host, "\\") != -1 || FindText(host, "/") != -1) return false;
  // Names on this platform are case-sensitive: only "WWW" itself is the site folder, and
  // "www" (an address such as http://www/) is a folder of its own. The address map beside the
  // site folder is no capture folder either.
  // Nor is the folder of the program's helpers, which the run would empty.
  const Text named = ConcatText({"\\", host});
  return named != texts::kSiteFolder && named != texts::kAddressMapFile && host != "system32";
}

bool StaysInside(std::string_view relative) {
  // ReplaceText and SplitText step by GBK characters, so a trail byte 0x5C is no separator.
  Text path = ReplaceText(relative, "\\", "/");
  TextList pieces = SplitText(path, "/");
  for (int i = 1; i <= pieces.Count(); ++i) {
    if (pieces.Member(i) == "..") return false;
  }
  return true;
}

}  // namespace lanzhou
