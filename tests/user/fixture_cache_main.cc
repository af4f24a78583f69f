// Fills the user's browser cache (beside $TMP, where the program looks) with many pages of
// one site, the way a long browsing session would: the large cache on which a capture run
// takes long enough to be interrupted. Adds to a cache that exists, as the browser does.
//
//   fixture_cache ADDRESS_BASE COUNT BYTES
//
// ADDRESS_BASE is "http://host/"; the pages are ADDRESS_BASE + "bulk/dNN/pageN.htm", each of
// BYTES bytes of HTML that links back to the site absolutely, so that the run rewrites them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/urlcache/cache_location.h"
#include "platform/urlcache/url_cache_writer.h"

namespace {

std::string PageBody(const std::string& base, int number, size_t bytes) {
  std::string body =
      "<html><head><title>Page " + std::to_string(number) + "</title></head><body>\n";
  while (body.size() < bytes)
    body += "<a href=\"" + base + "bulk/index.htm\">back to the list</a>\n";
  body.resize(bytes);
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fixture_cache ADDRESS_BASE COUNT BYTES\n");
    return 2;
  }
  const std::string base = argv[1];
  const int count = std::atoi(argv[2]);
  const size_t bytes = static_cast<size_t>(std::atol(argv[3]));
  lanzhou::CacheStatus status;
  auto writer = lanzhou::UrlCacheWriter::Open(lanzhou::CacheLocation(), &status);
  if (!writer) {
    std::fprintf(stderr, "fixture_cache: %s\n", status.message.c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    std::string body = PageBody(base, i, bytes);
    lanzhou::CachedResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = body;
    std::string address =
        base + "bulk/d" + std::to_string(i % 40) + "/page" + std::to_string(i) + ".htm";
    status = writer->AddUrl(address, response, nullptr);
    if (!status.ok()) {
      std::fprintf(stderr, "fixture_cache: %s: %s\n", address.c_str(), status.message.c_str());
      return 1;
    }
  }
  std::printf("fixture_cache: %d pages in %s\n", count, writer->folder().c_str());
  return 0;
}
