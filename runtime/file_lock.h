// Advisory locks (flock) on a lock file, shared or exclusive. The kernel drops a lock when its
// holder's process ends, however it ends, so a crashed holder leaves no stale lock behind.
// Locks are per open file: two FileLocks in one process exclude each other as two processes do.
#ifndef RUNTIME_FILE_LOCK_H_
#define RUNTIME_FILE_LOCK_H_

#include <string>

namespace lanzhou {

class FileLock {
 public:
  enum class Kind {
    kShared,     // waits while an exclusive holder works (such holders hold it briefly)
    kExclusive,  // never waits: any other holder makes it fail
  };

  // What is locked: a lock file, or an existing folder itself (which leaves nothing in it).
  enum class Target { kFile, kFolder };

  // Opens the file at `native_path`, creating it when missing, or with kFolder the existing
  // folder there (a symbolic link at the path is not followed: the lock is refused) and locks
  // it. A file removed by its last holder between our open and our lock is opened again, so
  // the lock always guards the file at the path.
  FileLock(std::string native_path, Kind kind, Target target = Target::kFile);
  // Releases the lock; the file stays unless RemoveFile was called.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // True when this object holds the lock.
  bool held() const { return fd_ >= 0; }
  // True when the lock was refused because another holder has it (not for a file that could
  // not be opened).
  bool busy() const { return busy_; }

  // A shared holder asks to become the only one, without waiting: true when no other holder
  // is left, and the lock is then exclusive. False when another holder remains; the shared
  // lock may then have been given up (the kernel's conversion is not atomic), so the caller
  // is to treat the lock as gone for writing and only release it.
  bool TryMakeExclusive();

  // Removes the lock file while the lock is held exclusively, then releases it: a holder
  // that opened the file meanwhile sees it gone and opens the path anew. A folder stays.
  void RemoveFileAndRelease();

 private:
  std::string path_;
  Target target_;
  int fd_ = -1;
  bool exclusive_ = false;
  bool busy_ = false;
};

}  // namespace lanzhou

#endif  // RUNTIME_FILE_LOCK_H_
