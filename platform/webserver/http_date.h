// Dates as HTTP writes them: "Sun, 13 Dec 2026 02:59:18 GMT", in English whatever the
// process's locale.
#ifndef PLATFORM_WEBSERVER_HTTP_DATE_H_
#define PLATFORM_WEBSERVER_HTTP_DATE_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace lanzhou::webserver {

std::string HttpDate(std::time_t when);
// The same, worked out afresh each time.
std::string FormatHttpDate(std::time_t when);

// The time a date in that form names; nothing when `text` is not one.
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace lanzhou::webserver

#endif  // PLATFORM_WEBSERVER_HTTP_DATE_H_
