// One run at a time in an output folder: two runs would delete and fill the same site folder
// and capture folder under each other.
#ifndef FRAME_OUTPUT_FOLDER_LOCK_H_
#define FRAME_OUTPUT_FOLDER_LOCK_H_

#include <string>

#include "runtime/file_lock.h"

namespace lanzhou {

// An exclusive lock (flock) on the file ".lanzhou-harvest.lock" in the folder, taken without
// waiting. The lock goes with the process, so a run that was killed leaves no stale lock.
class OutputFolderLock {
 public:
  // `folder` is a native path of an existing folder.
  explicit OutputFolderLock(const std::string& folder);
  // Removes the lock file and releases the lock.
  ~OutputFolderLock();
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

  // True when this process holds the lock; false when another run holds it or the lock file
  // cannot be made.
  bool held() const { return lock_.held(); }

 private:
  FileLock lock_;
};

}  // namespace lanzhou

#endif  // FRAME_OUTPUT_FOLDER_LOCK_H_
