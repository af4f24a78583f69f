#include "runtime/unpack.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace lanzhou {
namespace {

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A packed block: signature, the given stored length, then `stream`.
Bytes Block(uint32_t stored_length, const Bytes& stream) {
  Bytes block = {0x0D, 0x0F, 0x3E, 0x03};
  for (int i = 0; i < 4; ++i) block.push_back((stored_length >> (8 * i)) & 0xFF);
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(UnpackTest, GivesTheInflatedBytes) {
  Bytes text = B(std::string("packed text \xC4\xFA\xBA\xC3 with a zero \0 byte", 35));
  EXPECT_EQ(UnpackData(Block(text.size(), Deflate(text))), text);
  Bytes big(1 << 20, 'x');  // more than one round of output
  EXPECT_EQ(UnpackData(Block(big.size(), Deflate(big))), big);
}

TEST(UnpackTest, StoredLengthOnlyBoundsTheOutput) {
  Bytes text = B("0123456789");
  // Up to twice the stored length is accepted, and the result is what the stream holds.
  EXPECT_EQ(UnpackData(Block(5, Deflate(text))), text);
  EXPECT_EQ(UnpackData(Block(100, Deflate(text))), text);
  // Beyond twice the stored length the stream cannot end within the area.
  EXPECT_TRUE(UnpackData(Block(4, Deflate(text))).empty());
}

TEST(UnpackTest, InvalidBlocksGiveEmptyBytes) {
  Bytes text = B("some packed text");
  Bytes stream = Deflate(text);
  Bytes good = Block(text.size(), stream);
  Bytes wrong_signature = good;
  wrong_signature[3] = 0x04;
  Bytes truncated(good.begin(), good.end() - 3);  // checksum missing
  Bytes bad_checksum = good;
  bad_checksum.back() ^= 1;
  Bytes raw_deflate = Block(text.size(), Bytes(stream.begin() + 2, stream.end()));
  const Bytes cases[] = {
      {},
      Bytes(good.begin(), good.begin() + 7),
      wrong_signature,
      Block(0, stream),
      Block(0x40000000, stream),  // twice that exceeds the signed 32-bit range
      Block(0xFFFFFFFF, stream),
      truncated,
      bad_checksum,
      raw_deflate,
      Block(text.size(), {}),
      Block(text.size(), B("not a zlib stream")),
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(UnpackData(cases[i]).empty()) << "case " << i;
  EXPECT_EQ(UnpackData(good), text);
  EXPECT_EQ(UnpackData(Block(0x3FFFFFFF, stream)), text);  // the largest length accepted
}

}  // namespace
}  // namespace lanzhou
