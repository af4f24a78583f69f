/*
 * Two URI helpers. RemoveDotSegments resolves "." and ".." by moving segments from an input buffer
 * to an output buffer. PercentEncoded escapes chosen bytes as %XX in uppercase hex.
 */
#include "runtime/uri_text.h"

namespace lanzhou {

// Example: "/a/b/../c/./d" copies "/a" and "/b", drops "/b" on "/../", copies "/c", strips "/./"
// and copies "/d", giving "/a/c/d".
std::string RemoveDotSegments(std::string_view path) {
  std::string in(path);
  std::string out;
  auto drop_last_segment = [&out] {
    const size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0) {
      in.erase(0, 3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      const size_t length = next == std::string::npos ? in.size() : next;
      out += in.substr(0, length);
      in.erase(0, length);
    }
  }
  return out;
}

std::string PercentEncoded(std::string_view text, const PercentEncoding& encoding) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // 0x7F is always encoded, and bytes above it are kept only with keep_high_bytes. Bytes up to
    // 0x20 are always encoded, so a space becomes "%20".
    const bool high = c >= 0x7F && !(encoding.keep_high_bytes && c > 0x7F);
    if (c <= 0x20 || high || encoding.also.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace lanzhou
