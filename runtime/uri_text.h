// Text operations on addresses that more than one layer needs: resolving "." and ".." in a
// path, and percent-encoding the bytes an address may not hold as they are.
#ifndef RUNTIME_URI_TEXT_H_
#define RUNTIME_URI_TEXT_H_

#include <string>
#include <string_view>

namespace lanzhou {

// Resolves "." and ".." segments of a path as RFC 3986 section 5.2.4 does.
std::string RemoveDotSegments(std::string_view path);

// Which bytes PercentEncoded writes as "%XX" (upper-case hex): control bytes and the space
// always; DEL and the bytes above it unless `keep_high_bytes`; and every byte of `also`.
struct PercentEncoding {
  std::string_view also;
  bool keep_high_bytes = false;
};

std::string PercentEncoded(std::string_view text, const PercentEncoding& encoding);

}  // namespace lanzhou

#endif  // RUNTIME_URI_TEXT_H_
