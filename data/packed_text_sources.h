// The four texts the main window unpacks at its creation, before packing: the description
// with its closing dedication line, the contact note, the window caption and the hidden
// browser's page. The build packs them into the program (pack_texts_main.cc); tests compare
// the unpacked blocks with these.
#ifndef DATA_PACKED_TEXT_SOURCES_H_
#define DATA_PACKED_TEXT_SOURCES_H_

#include <array>

#include "runtime/text.h"

namespace lanzhou {

// Texts 1 to 4 (GBK), at index 0 to 3.
std::array<Text, 4> PackedTextSources();

// The packed data block of `data`: the signature 0D 0F 3E 03, the length of `data` as a
// little-endian unsigned 32-bit number, then `data` as one zlib stream.
Bytes PackData(const Bytes& data);

}  // namespace lanzhou

#endif  // DATA_PACKED_TEXT_SOURCES_H_
