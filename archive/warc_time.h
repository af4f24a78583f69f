// Times of the archive: the capture times the cache holds (FILETIME, 100 ns ticks since 1601)
// as WARC-Date values ("2026-12-13T11:23:26Z", UTC) and as the 14-digit timestamps of the
// index ("20261213112326"), and WARC-Date values read back.
#ifndef ARCHIVE_WARC_TIME_H_
#define ARCHIVE_WARC_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanzhou {

// Seconds since the Unix epoch of a FILETIME; 0 for a time before 1970 or unset.
int64_t UnixSecondsOfFileTime(uint64_t file_time);
// The FILETIME of a Unix time.
uint64_t FileTimeOfUnixSeconds(int64_t seconds);

std::string WarcDate(int64_t unix_seconds);
std::string CdxTimestamp(int64_t unix_seconds);

// Reads a WARC-Date (W3C form: a date with or without time, fractions of a second allowed,
// "Z" zone); nothing when it is not one.
std::optional<int64_t> ParseWarcDate(std::string_view text);

}  // namespace lanzhou

#endif  // ARCHIVE_WARC_TIME_H_
