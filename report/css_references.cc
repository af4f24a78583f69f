/*
 * Finds the addresses a style sheet names in one forward pass, with Step choosing at each position
 * which reader to run. Strings, at-keywords, names and url() bodies each have their own reader,
 * which leaves the position just past what it consumed. Moves over characters that can be line
 * ends go through Advance, so that line_ stays right. Two pieces of state decide whether a string
 * is an address: pending_import_, set by @import, and image_set_depth_, the parenthesis level of
 * an open image-set().
 */
#include "report/css_references.h"

#include <cstdint>

namespace lanzhou::report {
namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Called only on a character IsHex accepted; or-ing 0x20 lowers a letter, so 'B' gives 'b' - 'a' +
// 10 = 11.
int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Bytes from 0x80 up count as name characters, so a name in UTF-8 is read whole, one byte at a
// time.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // A zero, a surrogate or a value beyond Unicode stands for U+FFFD, as in a browser.
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  // Example: U+00E9 takes the two-byte branch, 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 &
  // 0x3F) = 0xA9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Scanner {
 public:
  Scanner(std::string_view css, int first_line) : css_(css), line_(first_line) {}

  // Run once per Scanner: the references are moved out of found_.
  std::vector<CssReference> Run() {
    while (pos_ < css_.size()) Step();
    return std::move(found_);
  }

 private:
  bool At(std::string_view s) const { return css_.substr(pos_, s.size()) == s; }
  // Gives '\0' past the end, which none of the tests in this class takes for a character it looks
  // for.
  char Peek(size_t ahead = 0) const {
    return pos_ + ahead < css_.size() ? css_[pos_ + ahead] : '\0';
  }
  // Only '\n' starts a new line; a lone '\r' does not.
  void Advance() {
    if (css_[pos_] == '\n') ++line_;
    ++pos_;
  }

  void Step() {
    const char c = css_[pos_];
    if (At("/*")) return SkipComment();
    if (c == '"' || c == '\'') {
      const int line = line_;
      std::string value = ReadString();
      // In image-set() a bare string is an address; in a function inside it (type()) it is not.
      if (pending_import_ || (image_set_depth_ > 0 && depth_ == image_set_depth_))
        Emit(value, line);
      pending_import_ = false;
      return;
    }
    if (c == '@') return ReadAtKeyword();
    if (c == '\\') {  // an escape outside a string: part of a name, skipped with it
      Advance();
      if (pos_ < css_.size()) Advance();
      return;
    }
    if (IsNameChar(c)) return ReadName();
    // The '(' after an ordinary function name lands here too, because ReadName leaves it unread.
    if (c == '(') ++depth_;
    if (c == ')') {
      // At top level image-set( sets depth_ and image_set_depth_ to 1, and the ')' that finds
      // depth_ at 1 closes it.
      if (image_set_depth_ > 0 && depth_ == image_set_depth_) image_set_depth_ = 0;
      if (depth_ > 0) --depth_;
    }
    // The end of a statement or block drops an @import that named nothing.
    if (c == ';' || c == '{' || c == '}') pending_import_ = false;
    Advance();
  }

  void SkipComment() {
    pos_ += 2;
    while (pos_ < css_.size() && !At("*/")) Advance();
    pos_ = pos_ < css_.size() ? pos_ + 2 : pos_;
  }

  // An escape after its "\": the character it stands for; a "\" before a line end is
  // dropped with the line end (inside a string).
  void ReadEscape(std::string& out) {
    if (pos_ >= css_.size()) return;
    if (IsHex(Peek())) {
      std::uint32_t cp = 0;
      // Hex digits are never line ends, so pos_ moves directly. Example: \26 B gives '&' and then
      // B, the one space after the digits being part of the escape.
      for (int n = 0; n < 6 && pos_ < css_.size() && IsHex(Peek()); ++n, ++pos_)
        cp = cp * 16 + HexValue(Peek());
      if (At("\r\n")) {
        Advance();
        Advance();
      } else if (pos_ < css_.size() && IsSpace(Peek())) {
        Advance();
      }
      AppendUtf8(out, cp);
      return;
    }
    if (Peek() == '\n' || Peek() == '\r' || Peek() == '\f') {
      if (At("\r\n")) Advance();
      Advance();
      return;
    }
    out += Peek();
    Advance();
  }

  std::string ReadString() {
    const char quote = css_[pos_];
    Advance();
    std::string value;
    while (pos_ < css_.size()) {
      const char c = Peek();
      if (c == quote) {
        Advance();
        break;
      }
      if (c == '\n' || c == '\r' || c == '\f') break;  // a bad string: ends unread
      Advance();
      if (c == '\\')
        ReadEscape(value);
      else
        value += c;
    }
    return value;
  }

  void SkipSpace() {
    while (pos_ < css_.size() && IsSpace(Peek())) Advance();
  }

  // After "url(": a quoted address, or the bare one up to ")".
  void ReadUrl() {
    SkipSpace();
    const int line = line_;
    if (Peek() == '"' || Peek() == '\'') {
      Emit(ReadString(), line);
      ++depth_;  // the ")" that closes it is read as any other
      pending_import_ = false;
      return;
    }
    std::string value;
    // An unquoted address runs to the first ')', escapes resolved; that ')' is consumed here, so
    // depth_ is left as it was.
    while (pos_ < css_.size() && Peek() != ')') {
      const char c = Peek();
      Advance();
      if (c == '\\')
        ReadEscape(value);
      else
        value += c;
    }
    if (pos_ < css_.size()) Advance();
    while (!value.empty() && IsSpace(value.back())) value.pop_back();
    Emit(value, line);
    pending_import_ = false;
  }

  void ReadName() {
    std::string name;
    while (pos_ < css_.size() && IsNameChar(Peek())) {
      // Lower-cased, so that URL( and Image-Set( match too.
      name += static_cast<char>(Peek() >= 'A' && Peek() <= 'Z' ? Peek() | 0x20 : Peek());
      Advance();
    }
    // A name without '(' is no function; for any other function the '(' is left for Step to count.
    if (Peek() != '(') return;
    if (name == "url") {
      Advance();
      ReadUrl();
      return;
    }
    // Matched by its ending, so prefixed forms such as -webkit-image-set( are taken too.
    if (name.size() >= 9 && name.compare(name.size() - 9, 9, "image-set") == 0) {
      Advance();
      ++depth_;
      image_set_depth_ = depth_;
    }
  }

  void ReadAtKeyword() {
    Advance();
    std::string name;
    while (pos_ < css_.size() && IsNameChar(Peek())) {
      name += static_cast<char>(Peek() | 0x20);
      Advance();
    }
    // Any other at-keyword clears a pending @import.
    pending_import_ = name == "import";
  }

  void Emit(const std::string& value, int line) {
    // The import flag is read here, before the callers clear it.
    found_.push_back({value, line, pending_import_});
  }

  std::string_view css_;
  size_t pos_ = 0;
  int line_;
  int depth_ = 0;            // open parentheses
  int image_set_depth_ = 0;  // the depth of an open image-set(), 0 when none is open
  bool pending_import_ = false;
  std::vector<CssReference> found_;
};

}  // namespace

std::vector<CssReference> ScanCss(std::string_view css, int first_line) {
  return Scanner(css, first_line).Run();
}

}  // namespace lanzhou::report
