// A standard web archive read into a browser cache, so that the capture run can make a site
// folder of it as of any cache: a WARC file (WARC/1.0 or 1.1; gzip per record, gzip whole or
// plain) or a WACZ package (its archive/ entries, in name order).
//
// response and resource records become cached responses (chunked and compressed payloads
// decoded), 3xx responses with a Location become redirects, revisits take the payload of the
// record they refer to. Records it cannot use are listed with the reason: other types, other
// statuses, unknown codings, a revisit whose record is not there, and every record whose
// block or payload digest does not match. The archive is untrusted: it is read as a stream,
// no record is held in memory, and a body may not grow past a limit.
#ifndef ARCHIVE_ARCHIVE_IMPORT_H_
#define ARCHIVE_ARCHIVE_IMPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lanzhou {

struct ArchiveImportReport {
  size_t records = 0;               // records read
  size_t stored = 0;                // responses stored in the cache (revisits included)
  size_t redirects = 0;             // redirects stored
  std::vector<std::string> unused;  // "<address or record> (<why>)", in archive order
};

struct ArchiveImportLimits {
  uint64_t body = uint64_t{1} << 30;  // the largest body stored, decoded
};

// Reads the archive at `path` (native) into the cache whose content folder is `cache_folder`
// (made when missing). False with `error` set when the archive cannot be opened, is not one,
// or is corrupt or cut short; what was stored until then stays in the cache.
bool ImportArchive(const std::string& path, const std::string& cache_folder,
                   ArchiveImportReport* report, std::string* error,
                   const ArchiveImportLimits& limits = {});

}  // namespace lanzhou

#endif  // ARCHIVE_ARCHIVE_IMPORT_H_
