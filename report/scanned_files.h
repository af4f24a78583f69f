// The copy's HTML pages and style sheets, read and scanned for references on a thread of
// their own while the caller resolves what the previous files named: reading and parsing
// overlap with the lookups, and the files reach the caller in the order given.
#ifndef REPORT_SCANNED_FILES_H_
#define REPORT_SCANNED_FILES_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/css_references.h"
#include "report/html_references.h"

namespace lanzhou::report {

struct ScannedFile {
  std::string relative;             // relative to WWW, "/" separated
  bool html = false;                // a page; otherwise a style sheet
  PageReferences page;              // a page's references
  std::vector<CssReference> sheet;  // a style sheet's references
};

// Reads each regular file of `files` (native paths under `www`; links are not followed, each
// file read up to `read_limit` bytes) that the server types as HTML or CSS, by its name or,
// failing that, its first bytes, scans it, and calls `each` with it, in the order of `files`.
// Other files are passed over. An exception from either side ends both and reaches the caller.
void ForEachScannedFile(const std::vector<std::filesystem::path>& files, const std::string& www,
                        std::int64_t read_limit,
                        const std::function<void(const ScannedFile&)>& each);

}  // namespace lanzhou::report

#endif  // REPORT_SCANNED_FILES_H_
