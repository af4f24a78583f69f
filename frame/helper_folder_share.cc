/*
 * Holds one shared lock on the run directory; the instance whose lock can turn exclusive is the
 * last one left.
 */
#include "frame/helper_folder_share.h"

#include "runtime/native_path.h"

namespace lanzhou {

void HelperFolderShare::Join(const Text& folder) {
  lock_ = std::make_unique<FileLock>(NativePath(folder), FileLock::Kind::kShared,
                                     FileLock::Target::kFolder);
}

bool HelperFolderShare::LastToLeave() {
  // A missing lock or one not held counts as alone, so the caller removes the helpers.
  return lock_ == nullptr || !lock_->held() || lock_->TryMakeExclusive();
}

void HelperFolderShare::Leave() { lock_.reset(); }

}  // namespace lanzhou
