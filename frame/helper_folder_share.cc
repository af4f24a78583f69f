#include "frame/helper_folder_share.h"

#include "runtime/native_path.h"

namespace lanzhou {
namespace {

constexpr char kLockFileName[] = "/.lanzhou.lock";

}  // namespace

void HelperFolderShare::Join(const Text& folder) {
  lock_ = std::make_unique<FileLock>(NativePath(folder) + kLockFileName, FileLock::Kind::kShared);
}

bool HelperFolderShare::LastToLeave() {
  last_ = lock_ == nullptr || !lock_->held() || lock_->TryMakeExclusive();
  return last_;
}

void HelperFolderShare::Leave() {
  if (lock_ != nullptr && last_) lock_->RemoveFileAndRelease();
  lock_.reset();
}

}  // namespace lanzhou
