/*
 * Maps a file name's extension to a media type by a binary search of a sorted table, and otherwise
 * guesses the type from the file's leading bytes. Sniffing tries its tests in a fixed order:
 * signatures at offset 0, container formats marked at a fixed offset, markup judged by its first
 * tag, and last a control-byte test that separates text from binary. Each test returns an empty
 * view when it has no answer, and the next test then runs. Every type returned views a string
 * literal, so it stays valid for the whole program.
 */
#include "platform/webserver/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace lanzhou::webserver {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Lower-case extensions, sorted for a binary search.
constexpr std::array kByExtension = std::to_array<Entry>({
    {"7z", "application/x-7z-compressed"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"eot", "application/vnd.ms-fontobject"},
    {"flv", "video/x-flv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"mid", "audio/midi"},
    {"mjs", "text/javascript"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"rar", "application/vnd.rar"},
    {"rss", "application/rss+xml"},
    {"rtf", "application/rtf"},
    {"shtm", "text/html"},
    {"shtml", "text/html"},
    {"svg", "image/svg+xml"},
    {"swf", "application/x-shockwave-flash"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"wma", "audio/x-ms-wma"},
    {"wmv", "video/x-ms-wmv"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/vnd.ms-excel"},
    {"xml", "text/xml"},
    {"xsl", "text/xml"},
    {"zip", "application/zip"},
});

// Signatures at the very start of a file.
constexpr std::array kSignatures = std::to_array<Entry>({
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\xff\xd8\xff", "image/jpeg"},
    {std::string_view("\0\0\1\0", 4), "image/x-icon"},
    {"FWS", "application/x-shockwave-flash"},
    {"CWS", "application/x-shockwave-flash"},
    {"ZWS", "application/x-shockwave-flash"},
    {"%PDF-", "application/pdf"},
    {"PK\x03\x04", "application/zip"},
    {"\x1f\x8b\x08", "application/gzip"},
    {"OggS", "audio/ogg"},
    {"ID3", "audio/mpeg"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"FLV\x01", "video/x-flv"},
    {"\x1a\x45\xdf\xa3", "video/webm"},
});

// Goes through unsigned char because std::tolower is undefined for negative arguments other than
// EOF, which a byte above 0x7f held in a signed char would be.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The size test comes first so that std::equal never reads past the end of `text`.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // Finds the part anywhere in the text: "<?xml version=\"1.0\"?><HTML>" contains "<html".
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [](char a, char b) { return Lower(a) == Lower(b); });
  return it != text.end();
}

// Formats whose marker is not at the very start. A RIFF file names its kind in bytes 8 to 11, and
// an "ftyp" box at offset 4 names its brand at 8. The 12-byte minimum keeps both four-byte
// substrings whole.
std::string_view MediaContainerType(std::string_view head) {
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF") {
    std::string_view kind = head.substr(8, 4);
    if (kind == "WEBP") return "image/webp";
    if (kind == "WAVE") return "audio/wav";
    if (kind == "AVI ") return "video/x-msvideo";
  }
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    // Any brand other than "avif" is taken as video/mp4.
    return head.substr(8, 4) == "avif" ? "image/avif" : "video/mp4";
  }
  // The 26-byte minimum makes the bytes at offsets 14 and 15 readable.
  if (head.size() >= 26 && head.substr(0, 2) == "BM" && head[14] >= 12 && head[15] == 0)
    return "image/bmp";
  return {};
}

std::string_view SignatureType(std::string_view head) {
  // The first matching signature wins, and signatures are tried before the container tests.
  for (const auto& [signature, type] : kSignatures) {
    if (head.starts_with(signature)) return type;
  }
  return MediaContainerType(head);
}

// Text after a byte-order mark and leading white space.
std::string_view MarkupStart(std::string_view head) {
  if (head.starts_with("\xef\xbb\xbf")) head.remove_prefix(3);
  // A head made only of white space gives an empty view, which MarkupType rejects.
  size_t start = head.find_first_not_of(" \t\r\n\f");
  return start == std::string_view::npos ? std::string_view() : head.substr(start);
}

// An HTML or XML document, judged by its first tag.
std::string_view MarkupType(std::string_view head) {
  std::string_view text = MarkupStart(head);
  // "<p>" and "<!DOCTYPE" count as markup; "< p" and a lone "<" do not.
  if (text.size() < 2 || text[0] != '<') return {};
  if (StartsWithNoCase(text, "<?xml")) {
    // Searches the whole sniffed head, up to kSniffLength bytes. Because "<html" is tested first,
    // a page with an XML declaration and inline SVG stays text/html.
    if (ContainsNoCase(text, "<html")) return "text/html";
    if (ContainsNoCase(text, "<svg")) return "image/svg+xml";
    return "text/xml";
  }
  if (StartsWithNoCase(text, "<svg")) return "image/svg+xml";
  // Cast so that std::isalpha receives a value it accepts.
  unsigned char next = static_cast<unsigned char>(text[1]);
  // A tag, a comment or a document type: what a captured page begins with.
  if (std::isalpha(next) || next == '!') return "text/html";
  return {};
}

bool LooksBinary(std::string_view head) {
  return std::any_of(head.begin(), head.end(), [](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    // Tab, LF, CR, FF and ESC count as text, while NUL and every other byte below 0x20 make the
    // head binary. An empty head holds none of them, so it is sniffed as text/plain.
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1b;
  });
}

}  // namespace

std::string_view ContentTypeByName(std::string_view name) {
  // "photo.JPG" gives "jpg" and so image/jpeg; "a.tar.gz" gives "gz". In "site.v2/page" the dot
  // comes before the last slash, so there is no extension.
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), Lower);
  // The lower_bound is valid only while kByExtension stays sorted in byte order: an entry out of
  // place makes some lookups miss without any error. "file." gives an empty extension, which
  // matches no entry.
  auto it = std::lower_bound(kByExtension.begin(), kByExtension.end(), extension,
                             [](const Entry& e, const std::string& x) { return e.first < x; });
  return it != kByExtension.end() && it->first == extension ? it->second : std::string_view();
}

std::string_view SniffContentType(std::string_view head) {
  // Cutting the head to kSniffLength makes the answer independent of how much more the caller
  // passes, and it bounds the markup searches.
  if (head.size() > kSniffLength) head = head.substr(0, kSniffLength);
  if (std::string_view type = SignatureType(head); !type.empty()) return type;
  if (std::string_view type = MarkupType(head); !type.empty()) return type;
  return LooksBinary(head) ? "application/octet-stream" : "text/plain";
}

}  // namespace lanzhou::webserver
