// The helper files the program carries inside itself (the index dumper pasco.exe, its
// runtime library cygwin1.dll and the preview server webserver.exe), byte for byte as the
// build made them.
#ifndef DATA_EMBEDDED_FILES_H_
#define DATA_EMBEDDED_FILES_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lanzhou {

struct EmbeddedFile {
  std::string_view name;  // file name, no folder
  std::span<const std::uint8_t> bytes;
};

// Every embedded file, in a fixed order. The data lives as long as the program.
std::span<const EmbeddedFile> EmbeddedFiles();

// The embedded file of that name (exact), or nullptr.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

// Writes `file` to `path` (platform path), replacing what stands there, readable and
// executable by everyone. False when it could not be written.
bool WriteEmbeddedFile(const EmbeddedFile& file, std::string_view path);

// The helpers the main window writes at its creation: the index dumper and its library.
// The preview server is written by the Preview handler each time it starts the server.
std::vector<const EmbeddedFile*> StartupHelpers();

// Writes each startup helper into `folder` (platform path) when nothing of that name stands
// there yet, readable and executable by everyone. False when a missing file could not be
// written; files present already are left as they are.
bool WriteMissingEmbeddedFiles(std::string_view folder);

}  // namespace lanzhou

#endif  // DATA_EMBEDDED_FILES_H_
