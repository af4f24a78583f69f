/*
 * Parses a Range header against a file size. Only the first range after "bytes=" is read, and
 * spaces and tabs around each part are trimmed. Malformed input falls back to the whole file
 * rather than an error.
 */
#include "platform/webserver/byte_range.h"

#include <limits>

namespace lanzhou::webserver {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only, without overflow; -1 when `text` is not such a number.
off_t Number(std::string_view text) {
  if (text.empty()) return -1;
  off_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    // Checked before multiplying: value * 10 + digit must stay at most the off_t maximum,
    // otherwise the result is -1.
    if (value > (std::numeric_limits<off_t>::max() - (c - '0')) / 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, off_t size) {
  ByteRange whole;
  header = Trim(header);
  if (!header.starts_with("bytes=")) return whole;
  std::string_view first_range = header.substr(6);
  first_range = Trim(first_range.substr(0, first_range.find(',')));
  size_t dash = first_range.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view from = Trim(first_range.substr(0, dash));
  std::string_view to = Trim(first_range.substr(dash + 1));
  ByteRange range;
  range.kind = ByteRange::kPart;
  if (from.empty()) {
    off_t suffix = Number(to);
    if (suffix < 0) return whole;
    // A zero-length suffix or an empty file holds no requested byte, so the answer is 416.
    if (suffix == 0 || size == 0) return ByteRange{ByteRange::kUnsatisfiable};
    // For size 100, "bytes=-30" gives 70-99 and "bytes=-500" gives 0-99.
    range.first = suffix >= size ? 0 : size - suffix;
    range.last = size - 1;
    return range;
  }
  range.first = Number(from);
  // An open end becomes the maximum and is clamped below, so "bytes=90-" on size 100 gives 90-99.
  range.last = to.empty() ? std::numeric_limits<off_t>::max() : Number(to);
  if (range.first < 0 || range.last < range.first) return whole;
  if (range.first >= size) return ByteRange{ByteRange::kUnsatisfiable};
  if (range.last >= size) range.last = size - 1;
  return range;
}

}  // namespace lanzhou::webserver
