// A WACZ 1.1.1 package (a zip whose entries are stored uncompressed, as replay tools read
// them in place): archive/data.warc.gz, indexes/index.cdx (CDXJ), pages/pages.jsonl,
// datapackage.json (every other entry with its sha256 and size) and datapackage-digest.json
// (the digest of datapackage.json). Zip through libzip, digests through OpenSSL.
#ifndef ARCHIVE_WACZ_PACKAGE_H_
#define ARCHIVE_WACZ_PACKAGE_H_

#include <string>
#include <vector>

#include "archive/cache_warc.h"

namespace lanzhou {

// The name the WARC has inside a package, and in its index lines.
inline constexpr std::string_view kWaczWarcName = "data.warc.gz";

struct WaczContents {
  std::string warc_path;            // the WARC file to carry, written for kWaczWarcName
  std::vector<std::string> index;   // its sorted CDXJ lines (filename data.warc.gz)
  std::vector<ArchivedPage> pages;  // the pages, in capture order
  std::string software;             // "name version"
  std::string title;                // the address captured
};

// Writes the package to `path`, replacing what stood there only when it is whole. False with
// `error` set.
bool WriteWacz(const WaczContents& contents, const std::string& path, std::string* error);

// The pages list: the header line, then one line per page.
std::string PagesJsonl(const std::vector<ArchivedPage>& pages);

}  // namespace lanzhou

#endif  // ARCHIVE_WACZ_PACKAGE_H_
