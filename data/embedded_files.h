// The helper files the program carries inside itself (the index dumper pasco.exe and its
// runtime library cygwin1.dll), byte for byte as the build made them.
#ifndef DATA_EMBEDDED_FILES_H_
#define DATA_EMBEDDED_FILES_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace lanzhou {

struct EmbeddedFile {
  std::string_view name;  // file name, no folder
  std::span<const std::uint8_t> bytes;
};

// Every embedded file, in a fixed order. The data lives as long as the program.
std::span<const EmbeddedFile> EmbeddedFiles();

// The embedded file of that name (exact), or nullptr.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

// Writes each embedded file into `folder` (platform path) when nothing of that name stands
// there yet, readable and executable by everyone. False when a missing file could not be
// written; files present already are left as they are.
bool WriteMissingEmbeddedFiles(std::string_view folder);

}  // namespace lanzhou

#endif  // DATA_EMBEDDED_FILES_H_
