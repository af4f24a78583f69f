// File and folder primitives.
//
// Paths are Text values in the platform form: "\" separators, with "/" and runs of
// separators accepted as well. They are converted to native UTF-8 paths only at the
// system call. Patterns know "*" and "?" only ("*.*" matches every name); "[" and "]" are
// ordinary characters. Failures are reported through results only.
#ifndef RUNTIME_FILES_H_
#define RUNTIME_FILES_H_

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

// The folder of the executable, without a trailing "\"; also the current directory once the
// program has set it at start-up.
Text RunDirectory();
// Makes RunDirectory() answer `dir` (front ends that work in a folder of their choice).
void SetRunDirectory(std::string_view dir);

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
// Size of the entry at the path (low 32 bits; "*" and "?" ordinary characters), or -1.
int FileSize(std::string_view path);
// The whole content; empty when missing, unreadable or empty.
Bytes ReadFileBytes(std::string_view path);
// Creates or truncates the file and writes the bytes.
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

// Kind 11: the user's temporary folder, ending in "\"; empty on failure.
Text SpecialFolder(int kind);

// True when the GBK name matches the pattern: "*" stands for any run of characters, "?" for
// one character, everything else for itself (case-sensitive, as the file system is). A
// pattern ending in ".*" also matches names without that extension, so "*.*" matches every
// name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The native UTF-8 path for a platform path: "\" becomes "/" by GBK character stepping,
// runs of separators become one, then GBK becomes UTF-8.
std::string NativePath(std::string_view path);
// The platform path for a native UTF-8 path: UTF-8 becomes GBK ('?' for what GBK lacks), "/"
// becomes "\\", runs of separators become one, and a trailing separator goes unless the path
// is a bare root.
Text PlatformPath(std::string_view native);
// True when the native path survives the trip to a platform path and back: it holds no "\"
// (the platform form reads every "\" as a separator, so the path would name another folder)
// and it converts to GBK and back unchanged.
bool CarriesAsPlatformPath(std::string_view native);
// True when the executable's folder, the run directory unless a front end sets another,
// CarriesAsPlatformPath: the program can work in it.
bool ExecutableFolderIsUsable();

}  // namespace lanzhou

#endif  // RUNTIME_FILES_H_
