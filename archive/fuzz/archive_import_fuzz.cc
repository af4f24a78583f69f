// libFuzzer target: any bytes as an archive file, read into a browser cache. The reader must
// end with a result or an error, never crash, hang or grow without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_import.h"

namespace {

std::filesystem::path Scratch() {
  static const std::filesystem::path folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "archive-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) abort();
    return std::filesystem::path(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = Scratch();
  const std::filesystem::path file = folder / "input";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ec;
  std::filesystem::remove_all(folder / "cache", ec);
  lanzhou::ArchiveImportReport report;
  std::string error;
  lanzhou::ImportArchive(file.string(), (folder / "cache").string(), &report, &error,
                         {.body = 1 << 20});
  return 0;
}
