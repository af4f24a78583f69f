// The helpers the main window writes beside the program (pasco.exe, cygwin1.dll, the preview
// server's webserver.exe) serve every instance started from that folder. Each instance holds
// a shared lock on ".lanzhou.lock" there while it runs; the one that leaves last, alone able
// to lock the file exclusively, removes the helpers and the lock file. An instance that ends
// without leaving (a crash) gives its share up with its process.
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
  // Without a lock file (a folder that cannot take one), the instance counts as alone.
  void Join(const Text& folder);

  // True when no other instance of the folder is left (or the share could not be taken):
  // the caller may remove the helpers. Call once, at the end; Leave follows.
  bool LastToLeave();

  // Gives the share up; the last to leave removes the lock file too.
  void Leave();

 private:
  std::unique_ptr<FileLock> lock_;
  bool last_ = false;
};

}  // namespace lanzhou

#endif  // FRAME_HELPER_FOLDER_SHARE_H_
