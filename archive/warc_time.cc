/*
 * Converts between Unix seconds, file times and the two text forms the archive writes, all in UTC:
 * WARC dates in the form year-month-dayThour:minute:secondZ, and 14-digit CDX timestamps.
 * ParseWarcDate also accepts a date cut to the year or the year and month, and times without
 * seconds, with a fraction, or without the Z.
 */
#include "archive/warc_time.h"

#include <ctime>

namespace lanzhou {
namespace {

// File times count ticks of 100 ns (ten million per second); this constant is the file time at the
// Unix epoch.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

std::tm UtcOf(int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string Formatted(int64_t seconds, const char* format) {
  const std::tm tm = UtcOf(seconds);
  char text[40];
  // The 40-byte buffer holds both formats; strftime returns the count written.
  const size_t n = std::strftime(text, sizeof(text), format, &tm);
  return std::string(text, n);
}

// Reads `count` digits at `pos`; false when they are not all there.
bool Digits(std::string_view text, size_t pos, size_t count, int* value) {
  if (pos + count > text.size()) return false;
  *value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

int64_t UnixSecondsOfFileTime(uint64_t file_time) {
  // Times before the Unix epoch give 0, and division drops fractions: the epoch plus 25,000,000
  // ticks gives 2 seconds.
  if (file_time < kFileTimeUnixEpoch) return 0;
  return static_cast<int64_t>((file_time - kFileTimeUnixEpoch) / kTicksPerSecond);
}

uint64_t FileTimeOfUnixSeconds(int64_t seconds) {
  // Negative seconds give the file time of the Unix epoch.
  if (seconds < 0) return kFileTimeUnixEpoch;
  return kFileTimeUnixEpoch + static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

std::string WarcDate(int64_t unix_seconds) { return Formatted(unix_seconds, "%Y-%m-%dT%H:%M:%SZ"); }

std::string CdxTimestamp(int64_t unix_seconds) { return Formatted(unix_seconds, "%Y%m%d%H%M%S"); }

std::optional<int64_t> ParseWarcDate(std::string_view text) {
  std::tm tm{};
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, &year)) return std::nullopt;
  size_t pos = 4;
  if (pos < text.size() && text[pos] == '-') {
    if (!Digits(text, pos + 1, 2, &month)) return std::nullopt;
    pos += 3;
    if (pos < text.size() && text[pos] == '-') {
      if (!Digits(text, pos + 1, 2, &day)) return std::nullopt;
      pos += 3;
    }
  }
  if (pos < text.size() && text[pos] == 'T') {
    // The length test keeps the index of the colon inside the text.
    if (!Digits(text, pos + 1, 2, &hour) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !Digits(text, pos + 4, 2, &minute)) {
      return std::nullopt;
    }
    pos += 6;
    if (pos < text.size() && text[pos] == ':') {
      if (!Digits(text, pos + 1, 2, &second)) return std::nullopt;
      pos += 3;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      }
    }
    if (pos < text.size() && text[pos] == 'Z') ++pos;
  }
  // The day may be up to 31 in any month and the second may be 60; timegm carries any excess into
  // the next month or minute.
  if (pos != text.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, not local time.
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace lanzhou
