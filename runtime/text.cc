/*
 * Implements the GBK-aware text and byte primitives over std::string and byte vectors. Searches,
 * splits, replacements and case changes walk forward with GbkCharacterLength, try a match only
 * where a character starts, and stop at a cut-off lead byte. Length, left, right and mid slice
 * plain bytes. The integer readers first rewrite full-width forms through AsciiForms, then build
 * the number as a negative value so that both ends of the range saturate. ReplaceBytes ignores
 * characters and scans raw bytes with memchr and memcmp.
 */
#include "runtime/text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "runtime/text_list.h"

namespace lanzhou {
namespace {

// Folds only ASCII capitals, so bytes of 0x80 or above and every other byte compare exactly.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Callers keep i + sought.size() within the text, because the case-folding loop indexes without a
// bounds check.
bool MatchesAt(std::string_view text, size_t i, std::string_view sought, bool ignore_case) {
  if (!ignore_case) return text.compare(i, sought.size(), sought) == 0;
  for (size_t k = 0; k < sought.size(); ++k) {
    if (FoldCase(text[i + k]) != FoldCase(sought[k])) return false;
  }
  return true;
}

// Sizes past INT_MAX clamp rather than wrap, so a far position never turns negative and reads as
// -1.
int ToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

Text CaseChanged(std::string_view text, char from, char to) {
  Text out(text);
  for (size_t i = 0; i < out.size();) {
    size_t step = GbkCharacterLength(out, i);
    if (step == 0) break;
    // XOR 0x20 flips ASCII case, so 'a' (0x61) becomes 'A' (0x41). Only one-byte characters are
    // touched, so a trail byte that happens to be a letter stays as it is.
    if (step == 1 && out[i] >= from && out[i] <= to) out[i] = static_cast<char>(out[i] ^ 0x20);
    i += step;
  }
  return out;
}

// The text with full-width digits, signs and spaces read as their ASCII forms.
std::string AsciiForms(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;
    if (step == 2) {
      auto lead = static_cast<unsigned char>(text[i]);
      auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        // Trail bytes 0xA1 to 0xFE map to 0x21 to 0x7E; trail 0xB1, for example, gives 0x31, the
        // digit '1'.
        out += static_cast<char>(trail - 0x80);
      } else if (lead == 0xA1 && trail == 0xA1) {
        out += ' ';
      } else if (lead == 0xA1 && trail == 0xAB) {
        out += '~';
      } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
        out += '*';
      } else {
        out.append(text.substr(i, 2));
      }
    } else {
      out += text[i];
    }
    i += step;
  }
  return out;
}

// The byte of `find` to scan for: the first one that is not a letter, digit or blank, since
// those are common in text while punctuation such as ':' in "http://" is rare.
size_t AnchorIndex(std::string_view find) {
  for (size_t k = 0; k < find.size(); ++k) {
    auto c = static_cast<unsigned char>(find[k]);
    if (!std::isalnum(c) && c != ' ') return k;
  }
  return 0;
}

}  // namespace

size_t GbkCharacterLength(std::string_view text, size_t i) {
  if (static_cast<unsigned char>(text[i]) < 0x80) return 1;
  return i + 1 < text.size() ? 2 : 0;
}

size_t GbkStep(std::string_view text, size_t i) {
  return std::max<size_t>(GbkCharacterLength(text, i), 1);
}

int TextLength(std::string_view text) { return ToInt(text.size()); }

Text TextLeft(std::string_view text, int count) {
  if (count <= 0) return {};
  return Text(text.substr(0, static_cast<size_t>(count)));
}

Text TextRight(std::string_view text, int count) {
  if (count <= 0) return {};
  size_t n = std::min(text.size(), static_cast<size_t>(count));
  return Text(text.substr(text.size() - n));
}

Text TextMid(std::string_view text, int start, int count) {
  // start is 1-based and substr clamps count to the bytes left, so TextMid("abcdef", 2, 10) gives
  // "bcdef".
  if (start < 1 || count <= 0 || static_cast<size_t>(start - 1) >= text.size()) return {};
  return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

Text CharFromCode(int code) {
  if (code == 0) return {};
  return Text(1, static_cast<char>(code));
}

int FindText(std::string_view text, std::string_view sought, int start, bool ignore_case) {
  // A start at or below 1 searches from the first byte. A start past the end finds nothing, even
  // for an empty sought text.
  size_t i = start > 1 ? static_cast<size_t>(start - 1) : 0;
  if (i >= text.size()) return -1;
  if (sought.empty()) return 1;
  while (text.size() - i >= sought.size()) {
    if (MatchesAt(text, i, sought, ignore_case)) return ToInt(i + 1);
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;
    i += step;
  }
  return -1;
}

// The walk goes forward and keeps the last hit, because a GBK text cannot be stepped backward.
// Example: "abcabc", "bc", limit 5 gives region 4, so only starts up to byte 2 qualify and the
// result is 2, not 5.
int FindTextReverse(std::string_view text, std::string_view sought, int limit, bool ignore_case) {
  size_t region = text.size();
  if (limit != kNoLimit) {
    region = limit <= 1 ? 0 : std::min(static_cast<size_t>(limit - 1), text.size());
  }
  if (sought.empty()) return region > 0 ? 1 : -1;
  int found = -1;
  for (size_t i = 0; region >= sought.size() && i <= region - sought.size();) {
    if (MatchesAt(text, i, sought, ignore_case)) found = ToInt(i + 1);
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;
    i += step;
  }
  return found;
}

Text LastCharacter(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    // start holds where the latest character began. A cut-off lead byte at the end is returned
    // alone, and the empty text gives the empty text.
    start = i;
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;
    i += step;
  }
  return Text(text.substr(start));
}

Text ToUpper(std::string_view text) { return CaseChanged(text, 'a', 'z'); }

Text ToLower(std::string_view text) { return CaseChanged(text, 'A', 'Z'); }

namespace {

// The decimal integer at the start of the text, its digit run saturating at `max` (and at
// -max - 1 when negative) rather than wrapping.
std::int64_t LeadingInteger(std::string_view text, std::int64_t max) {
  std::string s = AsciiForms(text);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Counted as a negative number, whose range reaches one further than the positive one.
  const std::int64_t floor = -max - 1;
  std::int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int digit = s[i] - '0';
    // This stops one digit short of passing floor. With max INT32_MAX, "2147483648" reaches
    // exactly -2147483648, and the positive branch below then saturates it to INT32_MAX.
    // "2147483649" trips the test and clamps to floor.
    value = value < (floor + digit) / 10 ? floor : value * 10 - digit;
  }
  if (negative) return value;
  // Only floor itself lies below -max, so it alone cannot be negated.
  return value < -max ? max : -value;
}

}  // namespace

int TextToInteger(std::string_view text) {
  return static_cast<int>(LeadingInteger(text, INT32_MAX));
}

std::int64_t TextToInteger64(std::string_view text) { return LeadingInteger(text, INT64_MAX); }

Text ReplaceText(std::string_view text, std::string_view find, std::string_view replacement) {
  if (text.empty() || find.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  size_t i = 0;
  while (text.size() - i >= find.size()) {
    // After a match the walk jumps past it, so replacing "aa" with "b" in "aaa" gives "ba".
    if (text.compare(i, find.size(), find) == 0) {
      out.append(replacement);
      i += find.size();
      continue;
    }
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;  // a cut-off lead byte: kept as it is below
    out.append(text.substr(i, step));
    i += step;
  }
  // Appends, unchanged, the tail shorter than find, or a cut-off lead byte.
  out.append(text.substr(i));
  return out;
}

TextList SplitText(std::string_view text, std::string_view delimiter) {
  std::vector<Text> pieces;
  if (text.empty()) return TextList();
  if (delimiter.empty()) return TextList({Text(text)});
  size_t piece = 0, i = 0;
  while (text.size() - i >= delimiter.size()) {
    if (text.compare(i, delimiter.size(), delimiter) == 0) {
      pieces.emplace_back(text.substr(piece, i - piece));
      i += delimiter.size();
      piece = i;
      continue;
    }
    size_t step = GbkCharacterLength(text, i);
    if (step == 0) break;
    i += step;
  }
  // A last piece is pushed only if it is nonempty, which drops the empty piece after a trailing
  // delimiter.
  if (piece < text.size()) pieces.emplace_back(text.substr(piece));
  return TextList(std::move(pieces));
}

Text ConcatText(std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (auto p : parts) total += p.size();
  Text out;
  out.reserve(total);
  for (auto p : parts) out.append(p);
  return out;
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

bool TextEqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, which also keeps MatchesAt's unchecked indexing within both
  // texts.
  return a.size() == b.size() && MatchesAt(a, 0, b, true);
}

Bytes TextToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Text BytesToText(const Bytes& bytes) {
  auto end = std::find(bytes.begin(), bytes.end(), 0);
  return Text(bytes.begin(), end);
}

int BytesLength(const Bytes& bytes) { return ToInt(bytes.size()); }

Bytes ReplaceBytes(const Bytes& bytes, std::string_view find, std::string_view replacement) {
  if (bytes.empty() || find.empty() || find.size() > bytes.size()) return bytes;
  const auto* data = bytes.data();
  const size_t n = bytes.size(), m = find.size(), k = AnchorIndex(find);
  const auto anchor = static_cast<unsigned char>(find[k]);
  Bytes out;
  out.reserve(n);
  size_t copied = 0, at = 0;
  // Scans for the anchor byte with memchr and confirms with memcmp: matches are sparse in the
  // texts this rewrites, so nearly all the time goes to the vectorised scan and bulk copies.
  // `at` is the earliest place a match may start; matches never overlap.
  while (at + m <= n) {
    // Anchors are sought only where a whole match still fits. With n 10, m 3, k 1 and at 0, the
    // scan covers bytes 1 to 8, which are starts 0 to 7.
    const void* hit = std::memchr(data + at + k, anchor, n - m + 1 - at);
    if (!hit) break;
    size_t start = static_cast<const std::uint8_t*>(hit) - data - k;
    if (std::memcmp(data + start, find.data(), m) != 0) {
      // A false anchor hit moves on by one byte. A real match moves at past itself, so matches do
      // not overlap.
      at = start + 1;
      continue;
    }
    out.insert(out.end(), data + copied, data + start);
    out.insert(out.end(), replacement.begin(), replacement.end());
    at = copied = start + m;
  }
  out.insert(out.end(), data + copied, data + n);
  return out;
}

}  // namespace lanzhou
