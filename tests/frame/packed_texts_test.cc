/*
 * Checks the packed text blocks the program carries. Each of the four blocks must unpack to its
 * source text, and the length stored in its header must match that text. The sources must equal
 * the window's own texts, and PackData must write the expected header.
 */
#include <gtest/gtest.h>

#include "data/packed_text_sources.h"
#include "data/program_blocks.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "runtime/unpack.h"

namespace lanzhou {
namespace {

// Copies the block's span into owned Bytes so it can be indexed and passed to UnpackData.
Bytes Block(std::string_view name) {
  std::span<const std::uint8_t> block = ProgramBlock(name);
  return Bytes(block.begin(), block.end());
}

// Each carried block unpacks to exactly its text, and its header states that text's length.
TEST(PackedTextsTest, EachBlockUnpacksToItsText) {
  const auto sources = PackedTextSources();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    Bytes block = Block(blocks::kPackedText[i]);
    ASSERT_GE(block.size(), 8u);
    // Bytes 4 to 7 hold the length, little-endian: 3,0,0,0 reads as 3. The top byte is cast to
    // uint32_t first because a byte promoted to int and shifted left by 24 can overflow int.
    uint32_t stored = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
    EXPECT_EQ(stored, sources[i].size());
    EXPECT_EQ(BytesToText(UnpackData(block)), sources[i]);
  }
}

TEST(PackedTextsTest, TheTextsAreTheWindowsOwn) {
  const auto sources = PackedTextSources();
  EXPECT_EQ(sources[0].rfind(texts::kDescription, 0), 0u);
  // The first text is the description, then two more bytes, then the dedication.
  EXPECT_EQ(sources[0].size(), texts::kDescription.size() + 2 + texts::kDedication.size());
  EXPECT_EQ(sources[1], texts::kContactNote);
  EXPECT_EQ(sources[2], texts::kAppTitle);
  EXPECT_EQ(sources[3], "about:blank") << "no remote page is called at start";
  // The description's lines each start with two spaces.
  EXPECT_EQ(Utf8FromGbk(texts::kDescription).substr(0, 3), "  \xE6");
}

TEST(PackedTextsTest, PackDataWritesTheSignatureAndLength) {
  Bytes data = TextToBytes("abc");
  Bytes block = PackData(data);
  ASSERT_GE(block.size(), 8u);
  // The header is four fixed signature bytes followed by the data length as 32-bit little-endian,
  // here 3 for "abc".
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), (Bytes{0x0D, 0x0F, 0x3E, 0x03, 3, 0, 0, 0}));
  EXPECT_EQ(UnpackData(block), data);
}

}  // namespace
}  // namespace lanzhou
