// The hash that places a record's location string in the index's hash tables.
#ifndef PLATFORM_URLCACHE_URL_HASH_H_
#define PLATFORM_URLCACHE_URL_HASH_H_

#include <cstdint>
#include <string_view>

namespace lanzhou {

// Hash of a location string (without its NUL). A final "/" is left out, so "http://a/b/"
// hashes like "http://a/b". The empty string hashes to 0.
uint32_t UrlHash(std::string_view location);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_URL_HASH_H_
