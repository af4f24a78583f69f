// The helper files the program carries inside itself (the index dumper pasco.exe and its
// runtime library cygwin1.dll), byte for byte as the build made them, and the one way a helper
// the program starts is written to disk.
#ifndef DATA_EMBEDDED_FILES_H_
#define DATA_EMBEDDED_FILES_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace lanzhou {

struct EmbeddedFile {
  std::string_view name;  // file name, no folder
  std::span<const std::uint8_t> bytes;
};

// Every embedded file, in a fixed order. The data lives as long as the program.
std::span<const EmbeddedFile> EmbeddedFiles();

// The embedded file of that name (exact), or nullptr.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

// Writes `bytes` to `path` (platform path), replacing what is there, readable and executable
// by everyone: the helper is started as a program. False when either step fails (a running
// program's file cannot be replaced).
bool WriteExecutableFile(std::string_view path, std::span<const std::uint8_t> bytes);

// Writes each embedded file into `folder` (platform path) when nothing of that name stands
// there yet, with WriteExecutableFile. False when a missing file could not be written; files
// present already are left as they are. When `missing` is given, the paths of the files that
// were missing (written or not) are added to it, for a caller that removes what it made.
bool WriteMissingEmbeddedFiles(std::string_view folder, std::vector<Text>* missing = nullptr);

}  // namespace lanzhou

#endif  // DATA_EMBEDDED_FILES_H_
