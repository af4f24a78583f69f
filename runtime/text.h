// Text and byte primitives.
//
// A Text holds bytes in the system code page GBK. Searches, splits, replacements and case
// changes step by characters: a byte of 0x80 or above starts a two-byte character, and a match
// is only tried where a character begins, so the second byte of a character (which may be
// 0x5C, a backslash) is never taken for a separator. Length, left, right and mid count plain
// bytes. Positions are 1-based; a search that finds nothing gives -1. No operation fails:
// arguments out of range give the empty text, the empty list or -1.
#ifndef RUNTIME_TEXT_H_
#define RUNTIME_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lanzhou {

// GBK bytes without a zero byte inside; the empty text stands for a missing text too.
using Text = std::string;
// Raw bytes that may hold zero bytes: file contents, downloaded bodies, packed data.
using Bytes = std::vector<std::uint8_t>;

// The GBK character rule, the one that every walk over a text, a path, a name pattern or a
// command line steps by: a byte of 0x80 or above starts a two-byte character. Gives the bytes
// of the character that starts at 0-based byte `i` (less than the text's size): 1 or 2, or 0
// for a lead byte cut off by the end of the text, which is no whole character (a walk either
// ends there or takes the byte alone).
size_t GbkCharacterLength(std::string_view text, size_t i);
// How far a walk that takes a cut-off lead byte alone moves from byte `i` (less than the text's
// size): GbkCharacterLength, but at least 1.
size_t GbkStep(std::string_view text, size_t i);

int TextLength(std::string_view text);
Text TextLeft(std::string_view text, int count);
Text TextRight(std::string_view text, int count);
Text TextMid(std::string_view text, int start, int count);
// A one-byte text holding `code`; 0 gives the empty text.
Text CharFromCode(int code);

// Position of the first occurrence of `sought` at or after byte position `start` (1 when
// omitted), or -1. With `ignore_case`, ASCII letters compare without regard to case, on every
// byte of the compared span.
int FindText(std::string_view text, std::string_view sought, int start = 1,
             bool ignore_case = false);
// Position of the last occurrence lying wholly inside the first `limit` - 1 bytes (the whole
// text when `limit` is kNoLimit), or -1.
constexpr int kNoLimit = -0x7fffffff;
int FindTextReverse(std::string_view text, std::string_view sought, int limit = kNoLimit,
                    bool ignore_case = false);

// The last character, stepping by GBK characters from the start: a text that ends in a
// two-byte character whose second byte is 0x5C does not end in "\\".
Text LastCharacter(std::string_view text);

Text ToUpper(std::string_view text);
Text ToLower(std::string_view text);

// The decimal integer at the start of the text (after white space and one sign), 0 when there
// is none. Full-width digits, signs and spaces count as their ASCII forms. A digit run beyond
// the 32-bit range saturates at INT32_MIN or INT32_MAX.
int TextToInteger(std::string_view text);
// The same for sizes past 2 GiB: a digit run beyond the 64-bit range saturates at INT64_MIN or
// INT64_MAX.
std::int64_t TextToInteger64(std::string_view text);

// Every occurrence of `find` replaced left to right, without overlap; exact comparison.
Text ReplaceText(std::string_view text, std::string_view find, std::string_view replacement = {});

Text ConcatText(std::initializer_list<std::string_view> parts);
bool TextEquals(std::string_view a, std::string_view b);
// Equal when ASCII letters are compared without regard to case; every other byte exactly.
bool TextEqualsIgnoringCase(std::string_view a, std::string_view b);

Bytes TextToBytes(std::string_view text);
// The bytes up to the first zero byte.
Text BytesToText(const Bytes& bytes);
int BytesLength(const Bytes& bytes);
// As ReplaceText on raw bytes, byte by byte; zero bytes are ordinary bytes.
Bytes ReplaceBytes(const Bytes& bytes, std::string_view find, std::string_view replacement);

}  // namespace lanzhou

#endif  // RUNTIME_TEXT_H_
