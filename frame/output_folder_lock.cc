/*
 * Holds the folder's lock file from construction until destruction, which removes the file.
 */
#include "frame/output_folder_lock.h"

namespace lanzhou {

OutputFolderLock::OutputFolderLock(const std::string& folder)
    : lock_(folder + "/.lanzhou-harvest.lock", FileLock::Kind::kExclusive) {}

OutputFolderLock::~OutputFolderLock() { lock_.RemoveFileAndRelease(); }

}  // namespace lanzhou
