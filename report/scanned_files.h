// The copy's HTML pages and style sheets, read and scanned for references on threads of their
// own (one per processor, at most four) while the caller looks up what the previous files
// named: parsing, the heavy part, runs on every processor, and the files reach the caller in
// the order given.
#ifndef REPORT_SCANNED_FILES_H_
#define REPORT_SCANNED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/html_references.h"
#include "report/served_copy.h"

namespace lanzhou::report {

// A reference as a scanning thread resolved it, with the hash of the request or address the
// caller looks it up by, so that the caller's thread does neither.
struct ResolvedReference {
  Resolved resolved;
  std::uint64_t hash = 0;
};

struct ScannedFile {
  std::string relative;  // relative to WWW, "/" separated
  bool html = false;     // a page; otherwise a style sheet
  std::string base;      // a page's first <base href>, empty when none
  // A page's references; a style sheet's as found in "style sheet" or "style sheet @import".
  std::vector<Reference> references;
  std::vector<ResolvedReference> resolved;  // filled by the caller's `prepare`, if it does
};

// How far the scanning threads may run ahead of the caller: enough for them to go on while the
// caller is slow (early in a check, when most requests are new to it) and for the caller to
// have work while they are (later, when most are known); little enough that a large copy is
// not held in memory twice, however many references its files hold.
struct ScanAhead {
  std::size_t files = 256;
  std::size_t references = std::size_t{1} << 20;  // in the files scanned and not yet taken
};

// Gives each HTML page and style sheet of `files` (native paths under `www`; other files are
// skipped), read up to `read_limit` bytes, first to `prepare` on a scanning thread (which
// must only read what no other thread changes), then to `each` on the caller's thread, in
// the order of `files`. What `prepare` or `each` throws reaches the caller.
void ForEachScannedFile(const std::vector<std::filesystem::path>& files, const std::string& www,
                        std::int64_t read_limit, const std::function<void(ScannedFile&)>& prepare,
                        const std::function<void(ScannedFile&)>& each, const ScanAhead& ahead = {});

}  // namespace lanzhou::report

#endif  // REPORT_SCANNED_FILES_H_
