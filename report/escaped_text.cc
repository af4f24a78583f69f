#include "report/escaped_text.h"

#include <cstdint>

namespace lanzhou::report {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `s`, 0 when there is none.
size_t SequenceLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length;
  std::uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return length;
}

// Calls `run(bytes)` for each run of bytes that `plain` says stand for themselves (all below
// 0x80), `ascii(byte)` for each other byte below 0x80 and `other(sequence)` for each valid
// UTF-8 sequence of more bytes, the replacement character standing for each byte of an
// invalid one. Plain runs are handed over whole: most of a text is one.
template <typename Plain, typename Run, typename Ascii, typename Other>
void ForEachCharacter(std::string_view text, Plain plain, Run run, Ascii ascii, Other other) {
  while (!text.empty()) {
    size_t plain_bytes = 0;
    while (plain_bytes < text.size() && plain(text[plain_bytes])) ++plain_bytes;
    if (plain_bytes > 0) {
      run(text.substr(0, plain_bytes));
      text.remove_prefix(plain_bytes);
      continue;
    }
    const auto b = static_cast<unsigned char>(text[0]);
    if (b < 0x80) {
      ascii(text[0]);
      text.remove_prefix(1);
      continue;
    }
    const size_t length = SequenceLength(text);
    other(length == 0 ? std::string_view(kReplacement) : text.substr(0, length));
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

// A printable ASCII byte.
bool IsPrintable(char c) { return c >= 0x20 && c < 0x7F; }

// The JSON escape of an ASCII byte, or nullptr when it stands for itself.
const char* JsonEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      return nullptr;
  }
}

// The HTML escape of an ASCII byte, "" for a control byte that is dropped, or nullptr when it
// stands for itself.
const char* HtmlEscape(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    case '\t':
    case '\n':
      return nullptr;
    default:
      return (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? "" : nullptr;
  }
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto append = [&out](std::string_view s) { out.append(s); };
  ForEachCharacter(
      text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }, append,
      [&out](char c) { out += c; }, append);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  auto ascii = [&out](char c) {
    const char* escape = JsonEscape(c);
    const auto b = static_cast<unsigned char>(c);
    if (escape != nullptr) {
      out += escape;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  };
  // U+2028 and U+2029 end a line in a script: escaped so that the text is safe there too.
  auto other = [&out](std::string_view s) {
    if (s == "\xE2\x80\xA8" || s == "\xE2\x80\xA9")
      out += s[2] == '\xA8' ? "\\u2028" : "\\u2029";
    else
      out.append(s);
  };
  auto plain = [](char c) { return IsPrintable(c) && JsonEscape(c) == nullptr; };
  ForEachCharacter(
      text, plain, [&out](std::string_view s) { out.append(s); }, ascii, other);
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  auto ascii = [&out](char c) {
    const char* escape = HtmlEscape(c);
    if (escape != nullptr)
      out += escape;
    else
      out += c;
  };
  auto append = [&out](std::string_view s) { out.append(s); };
  auto plain = [](char c) { return IsPrintable(c) && HtmlEscape(c) == nullptr; };
  ForEachCharacter(text, plain, append, ascii, append);
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

}  // namespace lanzhou::report
