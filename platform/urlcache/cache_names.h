// Names of cached files: the last path segment of an address, made safe for the file
// system, with a copy counter "[n]" before its extension ("page[1].htm").
#ifndef PLATFORM_URLCACHE_CACHE_NAMES_H_
#define PLATFORM_URLCACHE_CACHE_NAMES_H_

#include <string>
#include <string_view>

namespace lanzhou {

struct CacheNameParts {
  std::string stem;       // never empty
  std::string extension;  // with its dot, or empty
};

// The parts of the cache name for an address. The query and fragment are dropped; an
// address whose path ends in "/" (or has no path) is named "index.htm". Only printable
// ASCII stays: control bytes, bytes of 128 and above and \ / : * ? " < > | become "_", so
// that the name survives the cache listing unchanged. Long names are shortened.
CacheNameParts CacheNameFor(std::string_view address);

// "stem[n]extension".
std::string CountedCacheName(const CacheNameParts& parts, unsigned n);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_CACHE_NAMES_H_
