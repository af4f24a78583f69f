// File and folder primitives.
//
// Paths are Text values in the platform form (runtime/native_path.h): "\" separators, with "/"
// and runs of separators accepted as well. They are converted to native UTF-8 paths only at
// the system call. Patterns know "*" and "?" only ("*.*" matches every name); "[" and "]" are
// ordinary characters. Failures are reported through results only.
#ifndef RUNTIME_FILES_H_
#define RUNTIME_FILES_H_

#include <cstdint>
#include <memory>

#include "runtime/text.h"

namespace lanzhou {

// Attribute bits as the platform reports them.
enum FileAttribute : int {
  kAttrReadOnly = 1,  // the owner may not write
  kAttrHidden = 2,    // the name starts with "."
  kAttrSystem = 4,    // never set on this platform
  kAttrFolder = 16,
  kAttrArchive = 32,  // every regular file
};

// One level only: false when the folder exists already or its parent is missing.
bool CreateFolder(std::string_view path);
// Empties and removes the folder; read-only files stay, and with them their folders. Refuses
// an empty path, a bare drive, a drive root, the file-system root and the user's home folder.
bool DeleteFolder(std::string_view path);
// What a copy does with the source's read-only bit.
enum class CopyMode {
  kKeepAttributes,  // the copy is read-only when the source is, as the platform's copy does
  kWritableCopy,    // the copy is always writable by its owner
};
// Replaces an existing target; keeps the mode bits (but see CopyMode). Only a regular file is
// copied: a source that is a symbolic link, a FIFO, a device or a folder is refused, and
// opening it never waits for a writer.
// A target that was being written when the copy failed (a full disk, a file-size limit) is
// removed: it is never left in part.
bool CopyFileTo(std::string_view source, std::string_view target,
                CopyMode mode = CopyMode::kKeepAttributes);
// A read-only file is not removed.
bool RemoveFile(std::string_view path);
// True when an entry (file, folder or anything else) stands at the path. "*" and "?" are
// ordinary characters here, as they may be in a name on this platform.
bool FileExists(std::string_view path);
// True when a regular file stands at the path itself: a symbolic link there is not followed,
// so a link, a FIFO, a socket, a device or a folder gives false.
bool IsRegularFile(std::string_view path);
// True when a folder stands at the path itself, not a symbolic link to one.
bool IsRealFolder(std::string_view path);
// Attribute bits masked with 0x37, or -1 when nothing stands at the path.
int FileAttributes(std::string_view path);
// Size of the entry at the path, whole (64 bits: files past 2 GiB and 4 GiB are no smaller);
// "*" and "?" ordinary characters; -1 when nothing stands there.
std::int64_t FileSize(std::string_view path);
// The whole content; empty when missing, unreadable or empty.
Bytes ReadFileBytes(std::string_view path);
// Creates or truncates the file and writes the bytes; a file that could not be written whole
// is removed, never left in part.
bool WriteFileBytes(std::string_view path, const Bytes& bytes);

// The state of one folder enumeration, owned by the routine that enumerates.
class FileSearch {
 public:
  FileSearch();
  ~FileSearch();
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  bool IsOpen() const;

  struct State;
  std::unique_ptr<State> state;
};

// Filters of FindFileEntry.
constexpr int kFilterFiles = 0;     // every entry that is not a folder ("omitted")
constexpr int kFilterFolders = 16;  // entries with the folder bit, "." and ".." included
constexpr int kFilterAnyFile = 39;  // entries with read-only, hidden, system or archive

// With a pattern, starts a new enumeration (closing an open one); with the empty pattern,
// continues. Gives the next qualifying name (no folder part) or the empty text at the end,
// when the enumeration is closed.
Text FindFileEntry(std::string_view pattern, int filter, FileSearch& search);
void CloseFileSearch(FileSearch& search);

// True when the GBK name matches the pattern: "*" stands for any run of characters, "?" for
// one character, everything else for itself (case-sensitive, as the file system is). A
// pattern ending in ".*" also matches names without that extension, so "*.*" matches every
// name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace lanzhou

#endif  // RUNTIME_FILES_H_
