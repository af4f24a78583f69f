#include "runtime/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace lanzhou {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts with iconv; a byte sequence that has no counterpart becomes '?' and is skipped,
// so the result is always usable at a boundary. `lossless` reports whether that happened.
std::string Convert(const char* to, const char* from, std::string_view in, bool* lossless) {
  if (lossless) *lossless = true;
  // Both encodings keep ASCII as it is; most paths and names are ASCII and need no iconv.
  if (IsAscii(in)) return std::string(in);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (lossless) *lossless = false;
    return std::string(in);
  }
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: replace one byte and go on.
    if (lossless) *lossless = false;
    if (dst_left == 0) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    *dst++ = '?';
    --dst_left;
    ++src;
    --src_left;
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

Text GbkFromUtf8(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8, nullptr); }

std::string Utf8FromGbk(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk, nullptr); }

bool ConvertsLosslessly(std::string_view utf8) {
  bool there = false, back = false;
  Text gbk = Convert("GBK", "UTF-8", utf8, &there);
  std::string again = Convert("UTF-8", "GBK", gbk, &back);
  return there && back && again == utf8;
}

}  // namespace lanzhou
