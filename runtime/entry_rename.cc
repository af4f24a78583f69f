#include "runtime/entry_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "runtime/native_path.h"

namespace lanzhou {
namespace {

RenameOutcome OutcomeOf(int error) {
  switch (error) {
    case 0:
      return RenameOutcome::kDone;
    case EXDEV:
      return RenameOutcome::kOtherFileSystem;
    case EINVAL:  // the flag is unknown to the file system
    case ENOSYS:
    case EOPNOTSUPP:
      return RenameOutcome::kUnsupported;
    default:
      return RenameOutcome::kFailed;
  }
}

int Renamed(const std::string& from, const std::string& to, unsigned flags) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

}  // namespace

RenameOutcome RenameEntry(std::string_view from, std::string_view to) {
  const std::string source = NativePath(from), target = NativePath(to);
  if (source.empty() || target.empty()) return RenameOutcome::kFailed;
  RenameOutcome outcome = OutcomeOf(Renamed(source, target, RENAME_NOREPLACE));
  if (outcome != RenameOutcome::kUnsupported) return outcome;
  // A file system without the no-replace flag: a plain rename where nothing stands. The name
  // could be taken in between only by another process racing for the same new name.
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 || errno != ENOENT) return RenameOutcome::kFailed;
  return OutcomeOf(Renamed(source, target, 0));
}

RenameOutcome ExchangeEntries(std::string_view a, std::string_view b) {
  const std::string first = NativePath(a), second = NativePath(b);
  if (first.empty() || second.empty()) return RenameOutcome::kFailed;
  return OutcomeOf(Renamed(first, second, RENAME_EXCHANGE));
}

}  // namespace lanzhou
