/*
 * Builds the four main-window texts and packs a text into a signed, length-prefixed zlib block.
 */
#include "data/packed_text_sources.h"

#include <zlib.h>

#include "runtime/system_texts.h"

namespace lanzhou {

std::array<Text, 4> PackedTextSources() {
  return {ConcatText({texts::kDescription, "  ", texts::kDedication}), texts::kContactNote,
          texts::kAppTitle, texts::kHiddenBrowserPage};
}

Bytes PackData(const Bytes& data) {
  uLongf packed_size = compressBound(uLong(data.size()));
  Bytes block(8 + packed_size);
  const std::uint8_t signature[4] = {0x0D, 0x0F, 0x3E, 0x03};
  std::copy(signature, signature + 4, block.begin());
  // Byte i holds bits 8i to 8i+7, so a length of 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) block[4 + i] = std::uint8_t(data.size() >> (8 * i));
  if (compress2(block.data() + 8, &packed_size, data.data(), uLong(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    // An empty block marks the failure; pack_texts treats it as an error.
    return {};
  }
  // compress2 set packed_size to the bytes it wrote, so the worst-case room is cut back.
  block.resize(8 + packed_size);
  return block;
}

}  // namespace lanzhou
