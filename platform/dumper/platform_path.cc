/*
 * Turns a GBK platform path into a native UTF-8 path in two passes: NativeFromPlatformPath
 * rewrites separators byte by byte while stepping over two-byte GBK characters, then Utf8FromGbk
 * converts the whole result with iconv.
 */
#include "platform/dumper/platform_path.h"

#include <iconv.h>

namespace lanzhou {
namespace {

std::string Utf8FromGbk(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  // One GBK byte gives at most 1.5 UTF-8 bytes (two bytes become at most three), plus slack: 4
  // input bytes get 10 bytes of room.
  std::string out(gbk.size() * 3 / 2 + 4, '\0');
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  char* dst = out.data();
  size_t out_left = out.size();
  const size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  // Any failed conversion keeps the input bytes unchanged.
  if (rc == static_cast<size_t>(-1)) return gbk;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string NativeFromPlatformPath(std::string_view path) {
  std::string native;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      native += path.substr(i, 2);  // a two-byte GBK character
      ++i;
      continue;
    }
    const char out = c == '\\' ? '/' : path[i];
    if (out == '/' && !native.empty() && native.back() == '/') continue;
    native.push_back(out);
  }
  return Utf8FromGbk(native);
}

}  // namespace lanzhou
