/*
 * Turns an address into a cache file name. LastSegment picks the last path segment, CacheNameFor
 * splits it at its last dot, SafeText shortens and cleans each part, and CountedCacheName inserts
 * the copy counter.
 */
#include "platform/urlcache/cache_names.h"

namespace lanzhou {
namespace {

constexpr size_t kMaxStem = 64;
constexpr size_t kMaxExtension = 16;

std::string_view LastSegment(std::string_view address) {
  // Query and fragment go first, so a slash inside them is not taken for a path separator.
  address = address.substr(0, address.find_first_of("?#"));
  const size_t scheme = address.find("://");
  if (scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
    const size_t path = address.find('/');
    if (path == std::string_view::npos) return {};  // "http://host": the root page
    address.remove_prefix(path);
  }
  const size_t slash = address.find_last_of("/\\");
  // A trailing slash leaves an empty segment, which CacheNameFor names index.htm.
  return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

char SafeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) return '_';
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return '_';
    default:
      return c;
  }
}

std::string SafeText(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text.substr(0, limit)) out.push_back(SafeChar(c));
  return out;
}

}  // namespace

CacheNameParts CacheNameFor(std::string_view address) {
  const std::string_view segment = LastSegment(address);
  if (segment.empty()) return {"index", ".htm"};
  const size_t dot = segment.rfind('.');
  CacheNameParts parts;
  // The extension length counts the dot. A leading dot (".htaccess") or an extension over 16 bytes
  // keeps the whole segment as the stem, so the stem is never empty; "page.htm" gives "page" and
  // ".htm".
  if (dot != std::string_view::npos && dot > 0 && segment.size() - dot <= kMaxExtension) {
    parts.stem = SafeText(segment.substr(0, dot), kMaxStem);
    parts.extension = SafeText(segment.substr(dot), kMaxExtension);
  } else {
    parts.stem = SafeText(segment, kMaxStem);
  }
  return parts;
}

std::string CountedCacheName(const CacheNameParts& parts, unsigned n) {
  return parts.stem + "[" + std::to_string(n) + "]" + parts.extension;
}

}  // namespace lanzhou
