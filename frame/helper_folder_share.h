// The helpers the main window writes beside the program (pasco.exe, cygwin1.dll, the preview
// server's webserver.exe) serve every instance started from that folder. Each instance holds
// a shared lock (flock) on the folder itself while it runs, which leaves nothing in it; the one
// that leaves last, alone able to lock the folder exclusively, removes the helpers. An
// instance that ends without leaving (a crash) gives its share up with its process.
#ifndef FRAME_HELPER_FOLDER_SHARE_H_
#define FRAME_HELPER_FOLDER_SHARE_H_

#include <memory>

#include "runtime/file_lock.h"
#include "runtime/text.h"

namespace lanzhou {

class HelperFolderShare {
 public:
  // Takes this instance's share of `folder` (a platform path), waiting while a leaving
  // instance removes the helpers, so that it never removes what this instance writes next.
  // Without a lock (a folder that cannot be opened), the instance counts as alone.
  void Join(const Text& folder);

  // True when no other instance of the folder is left (or the share could not be taken):
  // the caller may remove the helpers. Call once, at the end; Leave follows.
  bool LastToLeave();

  // Gives the share up.
  void Leave();

 private:
  std::unique_ptr<FileLock> lock_;
};

}  // namespace lanzhou

#endif  // FRAME_HELPER_FOLDER_SHARE_H_
