// pack_texts FOLDER: writes the packed blocks of the main window's four texts into FOLDER as
// packed_text_1.bin to packed_text_4.bin. Run by the build; the program embeds the files.
#include <cstdio>
#include <fstream>
#include <string>

#include "data/packed_text_sources.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pack_texts FOLDER\n");
    return 2;
  }
  const auto sources = lanzhou::PackedTextSources();
  for (size_t i = 0; i < sources.size(); ++i) {
    lanzhou::Bytes block = lanzhou::PackData(lanzhou::Bytes(sources[i].begin(), sources[i].end()));
    std::string path = std::string(argv[1]) + "/packed_text_" + std::to_string(i + 1) + ".bin";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    if (block.empty() || !out) {
      std::fprintf(stderr, "pack_texts: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
