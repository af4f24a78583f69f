// Renaming and exchanging file-system entries in place, for replacing a folder whole: a
// reader sees the old folder or the new one at its path, never a mixture. An entry is renamed
// itself: a symbolic link is moved as a link, never followed.
#ifndef RUNTIME_ENTRY_RENAME_H_
#define RUNTIME_ENTRY_RENAME_H_

#include <string_view>

namespace lanzhou {

enum class RenameOutcome {
  kDone,
  kOtherFileSystem,  // the two paths lie on different file systems: nothing was done
  kUnsupported,      // the file system cannot do it (an exchange): nothing was done
  kFailed,           // any other refusal (a missing entry, a name taken, no permission)
};

// Renames the entry at `from` to `to` (platform paths). Never replaces an entry at `to`: a
// taken name gives kFailed.
RenameOutcome RenameEntry(std::string_view from, std::string_view to);

// Exchanges the entries at `a` and `b` (platform paths, both present) in one step.
RenameOutcome ExchangeEntries(std::string_view a, std::string_view b);

}  // namespace lanzhou

#endif  // RUNTIME_ENTRY_RENAME_H_
