#include "capture/tree_copy.h"

#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

bool IsDots(const Text& name) { return name == "." || name == ".."; }

Text AsRoot(const Text& path) {
  return LastCharacter(path) == "\\" ? path : ConcatText({path, "\\"});
}

// Copies a source that is not a folder: only a file the single-file filter finds.
bool CopySingleFile(const Text& source, const Text& destination) {
  FileSearch search;
  bool found = !FindFileEntry(source, kFilterAnyFile, search).empty();
  CloseFileSearch(search);
  return found && CopyFileTo(source, destination);
}

// After a failed creation: a folder already standing there (or a drive root) is used; a file
// standing there ends the copy.
bool DestinationUsable(const Text& destination) {
  FileSearch search;
  bool folder = !FindFileEntry(destination, kFilterFolders, search).empty();
  CloseFileSearch(search);
  // A failed query gives all bits set, which shows the folder bit too.
  return folder || (FileAttributes(destination) & kAttrFolder) != 0 || TextLength(destination) <= 3;
}

}  // namespace

bool CopyTree(const Text& source, const Text& destination, bool process_events,
              const std::atomic<bool>* stop) {
  FileSearch search;
  bool is_folder = !FindFileEntry(source, kFilterFolders, search).empty();
  CloseFileSearch(search);
  if (!is_folder) return CopySingleFile(source, destination);
  if (!CreateFolder(destination) && !DestinationUsable(destination)) return false;
  TextList pending;
  pending.Append("");
  return CopyTreeWalk(AsRoot(source), pending, AsRoot(destination), process_events, stop);
}

bool CopyTreeWalk(const Text& source_root, TextList& pending, const Text& destination_root,
                  bool process_events, const std::atomic<bool>* stop) {
  TextList folders;
  folders.Append("");
  FileSearch search;
  // Folder phase, breadth first. The pending list is read from the front by position; it is
  // emptied once the last member is listed (removing members one at a time would move the
  // whole list for every folder of a large tree).
  for (int next = 1; next <= pending.Count(); ++next) {
    const Text relative = pending.Member(next);
    Text pattern = ConcatText({source_root, relative, texts::kAllEntries});
    for (Text name = FindFileEntry(pattern, kFilterFolders, search); !name.empty();
         name = FindFileEntry("", kFilterFolders, search)) {
      if (!IsDots(name)) {
        CreateFolder(ConcatText({destination_root, relative, name}));
        Text child = ConcatText({relative, name, "\\"});
        pending.Append(child);
        folders.Append(child);
      }
      if (process_events) ProcessEvents();
    }
  }
  pending = TextList();
  // File phase, in the order the folders were found.
  for (int i = 1; i <= folders.Count(); ++i) {
    const Text& relative = folders.Member(i);
    Text pattern = ConcatText({source_root, relative, texts::kAllEntries});
    for (Text name = FindFileEntry(pattern, kFilterFiles, search); !name.empty();
         name = FindFileEntry("", kFilterFiles, search)) {
      if (!CopyFileTo(ConcatText({source_root, relative, name}),
                      ConcatText({destination_root, relative, name})) ||
          (stop != nullptr && stop->load())) {
        CloseFileSearch(search);
        return false;
      }
      if (process_events) ProcessEvents();
    }
  }
  CloseFileSearch(search);
  return true;
}

namespace {

// The number of files of the tree `source` for which `missing_here` holds, given the file's path
// relative to the tree.
template <typename Missing>
int CountFilesWhere(const Text& source, Missing missing_here) {
  const Text source_root = AsRoot(source);
  TextList folders;
  folders.Append("");
  int missing = 0;
  FileSearch search;
  for (int i = 1; i <= folders.Count(); ++i) {
    const Text relative = folders.Member(i);
    Text pattern = ConcatText({source_root, relative, texts::kAllEntries});
    for (Text name = FindFileEntry(pattern, kFilterFolders, search); !name.empty();
         name = FindFileEntry("", kFilterFolders, search)) {
      if (!IsDots(name)) folders.Append(ConcatText({relative, name, "\\"}));
    }
    for (Text name = FindFileEntry(pattern, kFilterFiles, search); !name.empty();
         name = FindFileEntry("", kFilterFiles, search)) {
      if (missing_here(ConcatText({relative, name}))) ++missing;
    }
  }
  CloseFileSearch(search);
  return missing;
}

}  // namespace

int CountFilesNotCopied(const Text& source, const Text& destination) {
  const Text source_root = AsRoot(source), destination_root = AsRoot(destination);
  return CountFilesWhere(source, [&](const Text& relative) {
    Text copy = ConcatText({destination_root, relative});
    return !IsRegularFile(copy) || FileSize(copy) != FileSize(ConcatText({source_root, relative}));
  });
}

int CountFilesBelow(const Text& source) {
  return CountFilesWhere(source, [](const Text&) { return true; });
}

}  // namespace lanzhou
