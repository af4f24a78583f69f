// What the browser cache said of each address when the copy was captured: the status lines
// the capture run read from the cache's records, offered to the check as a lookup by the
// original addresses its findings stand for.
#ifndef REPORT_CACHED_STATUS_H_
#define REPORT_CACHED_STATUS_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "report/copy_check.h"
#include "runtime/text.h"

namespace lanzhou::report {

// The form an address is looked up in: scheme dropped for http and https (the copy does not
// keep which one the site used), host in lower case without the scheme's default port, no
// fragment, "/" for an empty path. Another scheme's address keeps its scheme.
std::string LookupKey(std::string_view address);

// "404 Not Found" of "HTTP/1.1 404 Not Found"; a line that is no HTTP status line is kept
// as it is, blanks trimmed.
std::string StatusOfLine(std::string_view status_line);

// A lookup over `cached_status` (record address -> stored status line, both GBK as the
// listing gives them), answering in UTF-8. Empty when the run read no records.
StatusLookup CachedStatusLookup(const std::unordered_map<Text, Text>& cached_status);

}  // namespace lanzhou::report

#endif  // REPORT_CACHED_STATUS_H_
