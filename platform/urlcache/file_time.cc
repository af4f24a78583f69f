/*
 * Converts cache clock time points to the index's two time encodings, FILETIME ticks and DOS
 * date-time, and prints a FILETIME as a listing time. The DOS and listing paths go through a day
 * count since 1970 and CivilFromDays. Days are rounded towards negative infinity, so a time before
 * 1970 falls on the earlier day.
 */
#include "platform/urlcache/file_time.h"

#include "platform/urlcache/index_format.h"

namespace lanzhou {
namespace {

using index_format::kFileTimeTicksPerSecond;
using index_format::kFileTimeUnixEpoch;

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// Gregorian date of a day count since 1970-01-01 (valid for the whole 64-bit FILETIME
// range; H. Hinnant's civil_from_days).
CivilDate CivilFromDays(int64_t days) {
  // Counts days from 0000-03-01 instead, so each 400-year era of 146097 days starts in March and
  // the leap day comes last in its year.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // Months were counted from March (mp 0), so January and February belong to the next civil year;
  // month <= 2 adds that one.
  return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

void AppendTwoDigits(unsigned v, std::string* out) {
  out->push_back(char('0' + v / 10 % 10));
  out->push_back(char('0' + v % 10));
}

}  // namespace

uint64_t FileTimeFromTimePoint(CacheClock::time_point t) {
  const auto ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
  const int64_t epoch = static_cast<int64_t>(kFileTimeUnixEpoch);
  // A time before the FILETIME origin gives 0.
  if (ticks < -epoch) return 0;
  return static_cast<uint64_t>(ticks + epoch);
}

uint32_t FatTimeFromTimePoint(CacheClock::time_point t) {
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  // Floor division, so -1 second falls on day -1 rather than day 0, and in_day stays in 0..86399.
  const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const CivilDate date = CivilFromDays(days);
  // A DOS date holds a 7-bit year counted from 1980, so only 1980 to 2107 fit; any other year
  // gives 0.
  if (date.year < 1980 || date.year > 2107) return 0;
  const int64_t in_day = seconds - days * 86400;
  const uint32_t dos_date = uint32_t(date.year - 1980) << 9 | date.month << 5 | date.day;
  const uint32_t dos_time =
      uint32_t(in_day / 3600) << 11 | uint32_t(in_day / 60 % 60) << 5 | uint32_t(in_day % 60 / 2);
  // Date in the low 16 bits, time in the high 16. Seconds are stored halved, so 13:45:31 becomes
  // 13<<11 | 45<<5 | 15.
  return dos_date | dos_time << 16;
}

void AppendListingTime(uint64_t file_time, std::string* out) {
  // A zero time appends nothing.
  if (file_time == 0) return;
  // Seconds since 1601 fit easily in 64 bits; shift them to the Unix epoch.
  const int64_t seconds = static_cast<int64_t>(file_time / kFileTimeTicksPerSecond) -
                          static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
  const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t in_day = seconds - days * 86400;
  const CivilDate date = CivilFromDays(days);
  // Written as MM/DD/YYYY hh:mm:ss, with the year not padded.
  AppendTwoDigits(date.month, out);
  out->push_back('/');
  AppendTwoDigits(date.day, out);
  out->push_back('/');
  out->append(std::to_string(date.year));
  out->push_back(' ');
  AppendTwoDigits(unsigned(in_day / 3600), out);
  out->push_back(':');
  AppendTwoDigits(unsigned(in_day / 60 % 60), out);
  out->push_back(':');
  AppendTwoDigits(unsigned(in_day % 60), out);
}

}  // namespace lanzhou
