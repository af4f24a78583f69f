#include "platform/webserver/http_date.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace lanzhou::webserver {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The value of `digits` decimal digits at `text`[at]; -1 when they are not all digits.
int Digits(std::string_view text, size_t at, size_t digits) {
  int value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string HttpDate(std::time_t when) {
  // A server writes the same few dates over and over (now, and its files' times): each
  // thread keeps the last two it wrote.
  struct Written {
    std::time_t when = -1;
    std::string text;
  };
  thread_local Written recent[2];
  thread_local int next = 0;
  auto found = std::find_if(std::begin(recent), std::end(recent),
                            [when](const Written& written) { return written.when == when; });
  if (found != std::end(recent)) return found->text;
  Written& slot = recent[next];
  next = 1 - next;
  slot.when = when;
  slot.text = FormatHttpDate(when);
  return slot.text;
}

std::string FormatHttpDate(std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  // "Sun, 13 Dec 2026 02:59:18 GMT": every field at a fixed place.
  constexpr std::string_view kShape = "Ddd, DD Mmm YYYY HH:MM:SS GMT";
  if (text.size() != kShape.size() || text.substr(3, 2) != ", " || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
      text.substr(25) != " GMT")
    return std::nullopt;
  int month = -1;
  for (int m = 0; m < 12; ++m)
    if (text.substr(8, 3) == kMonths[m]) month = m;
  std::tm t{};
  t.tm_mday = Digits(text, 5, 2);
  t.tm_year = Digits(text, 12, 4) - 1900;
  t.tm_hour = Digits(text, 17, 2);
  t.tm_min = Digits(text, 20, 2);
  t.tm_sec = Digits(text, 23, 2);
  t.tm_mon = month;
  if (month < 0 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_year < 0 || t.tm_hour > 23 ||
      t.tm_min > 59 || t.tm_sec > 60 || t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0)
    return std::nullopt;
  return timegm(&t);
}

}  // namespace lanzhou::webserver
