/*
 * Turns a Retry-After header value into seconds to wait. Plain digits are read directly and
 * clamped by Number. Anything else goes to ParseHttpDate, which splits the text with Words, picks
 * the field order from the second word, checks each field and converts the UTC fields with timegm.
 * RetryAfterSeconds then subtracts `now`, floors the result at 0 and caps it at
 * kLongestRetryAfter.
 */
#include "platform/browser/crawl_retry_after.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace lanzhou {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Digits, clamped to `cap` however many there are.
long long Number(std::string_view digits, long long cap) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Returning as soon as the value passes `cap` keeps it from overflowing: with cap 9999,
    // "123456" stops at 12345 and gives 9999.
    if (value > cap) return cap;
  }
  return value;
}

// Runs of letters or digits; everything else (space, comma, dash, colon) separates them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// 0 to 11, or -1. Month names are English whatever the program's locale.
int Month(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return -1;
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (kMonths[m] == lower) return static_cast<int>(m);
  }
  return -1;
}

// The three HTTP date forms (RFC 9110 5.6.7): IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT",
// RFC 850 "Sunday, 06-Nov-94 08:49:37 GMT" and asctime "Sun Nov  6 08:49:37 1994".
bool ParseHttpDate(std::string_view text, std::time_t* out) {
  const std::vector<std::string_view> w = Words(text);
  if (w.size() < 7) return false;
  std::string_view day, month, year, hour, minute, second;
  // The second word tells the layouts apart. In "Sun, 06 Nov 1994 08:49:37 GMT" and "Sunday,
  // 06-Nov-94 08:49:37 GMT" it is the day "06". In asctime "Sun Nov  6 08:49:37 1994" it is "Nov",
  // and the year comes last.
  if (AllDigits(w[1])) {
    day = w[1], month = w[2], year = w[3], hour = w[4], minute = w[5], second = w[6];
  } else {
    month = w[1], day = w[2], hour = w[3], minute = w[4], second = w[5], year = w[6];
  }
  // Every field but the month must be 1 to 4 digits, so a word such as "GMT" in a numeric slot
  // rejects the whole value.
  const auto bad = [](std::string_view number) { return !AllDigits(number) || number.size() > 4; };
  if (std::ranges::any_of(std::initializer_list<std::string_view>{day, year, hour, minute, second},
                          bad)) {
    return false;
  }
  std::tm tm{};
  tm.tm_mon = Month(month);
  tm.tm_mday = static_cast<int>(Number(day, 99));
  long long y = Number(year, 9999);
  // Two-digit years land in 1970 to 2069: "94" gives 1994 and "05" gives 2005.
  if (year.size() == 2) y += y < 70 ? 2000 : 1900;
  tm.tm_year = static_cast<int>(y) - 1900;
  tm.tm_hour = static_cast<int>(Number(hour, 99));
  tm.tm_min = static_cast<int>(Number(minute, 99));
  tm.tm_sec = static_cast<int>(Number(second, 99));
  // A month of -1 from Month rejects an unknown name; a second of 60 is let through for a leap
  // second.
  if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 60) {
    return false;
  }
  *out = timegm(&tm);
  return *out != static_cast<std::time_t>(-1);
}

}  // namespace

int RetryAfterSeconds(std::string_view value, std::time_t now) {
  value = Trim(value);
  // "120" gives 120, and "999999" is clamped to kLongestRetryAfter, 86400.
  if (AllDigits(value)) return static_cast<int>(Number(value, kLongestRetryAfter));
  std::time_t when = 0;
  if (!ParseHttpDate(value, &when)) return -1;
  if (when <= now) return 0;
  // The subtraction is done in long long before the cap, so the capped value always fits the int
  // cast.
  return static_cast<int>(
      std::min<long long>(static_cast<long long>(when) - now, kLongestRetryAfter));
}

std::string HttpStatusError(int status) { return "HTTP " + std::to_string(status); }

}  // namespace lanzhou
