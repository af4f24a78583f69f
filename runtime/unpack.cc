#include "runtime/unpack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace lanzhou {
namespace {

constexpr std::uint8_t kSignature[4] = {0x0D, 0x0F, 0x3E, 0x03};
constexpr size_t kHeaderSize = 8;
constexpr size_t kChunk = 256 * 1024;

std::uint32_t StoredLength(const Bytes& block) {
  return std::uint32_t{block[4]} | std::uint32_t{block[5]} << 8 | std::uint32_t{block[6]} << 16 |
         std::uint32_t{block[7]} << 24;
}

}  // namespace

Bytes UnpackData(const Bytes& block) {
  if (block.size() < kHeaderSize || !std::equal(kSignature, kSignature + 4, block.begin()))
    return {};
  std::uint64_t area = 2 * std::uint64_t{StoredLength(block)};
  if (area == 0 || area > INT32_MAX) return {};

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<Bytes::value_type*>(block.data() + kHeaderSize);
  stream.avail_in = static_cast<uInt>(block.size() - kHeaderSize);
  // The output grows with what the stream yields, up to the area, rather than reserving the
  // whole area up front: a forged length must not cost two gigabytes before the data shows
  // that it is wrong.
  Bytes out;
  int status = Z_OK;
  while (status == Z_OK && out.size() < area) {
    size_t produced = out.size();
    out.resize(std::min<std::uint64_t>(area, produced + kChunk));
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(produced + (out.size() - produced - stream.avail_out));
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break;  // input ran out early
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return {};
  return out;
}

}  // namespace lanzhou
