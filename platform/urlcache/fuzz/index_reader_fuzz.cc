// libFuzzer target: the index reader and the listing on arbitrary bytes, the writer's
// in-memory image on the same bytes taken as an existing index, and cache names made from
// the first bytes taken as an address. Neither may crash, hang or
// touch memory outside the input. Built and run by tools/run-fuzz.sh (make fuzz).
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/urlcache/cache_names.h"
#include "platform/urlcache/index_image.h"
#include "platform/urlcache/index_listing.h"
#include "platform/urlcache/record_builder.h"

namespace {

// Cache names from any address hold printable ASCII other than \ / : * ? " < > | only.
void CheckCacheName(std::string_view address) {
  const std::string name = lanzhou::CountedCacheName(lanzhou::CacheNameFor(address), 1);
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      __builtin_trap();
    }
  }
  if (name.size() > 64 + 16 + 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lanzhou;
  const std::span<const uint8_t> bytes(data, size);
  CheckCacheName(
      std::string_view(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512)));
  std::string listing;
  AppendListing("index.dat", bytes, &listing);

  IndexImage image(std::vector<std::string>{});
  std::string reason;
  if (IndexImage::Load(std::vector<uint8_t>(bytes.begin(), bytes.end()), &image, &reason)) {
    UrlRecordFields fields;
    fields.location = "http://fuzz/a.htm";
    fields.file_name = "a[1].htm";
    fields.headers = "HTTP/1.1 200 OK\r\n\r\n";
    FoundRecord found;
    if (image.Find(fields.location, &found)) image.Remove(found);
    image.AddRecord(BuildUrlRecord(fields), fields.location, 0, &found);
    image.TakeChanges();
    listing.clear();
    AppendListing("index.dat", image.bytes(), &listing);
  }
  return 0;
}
