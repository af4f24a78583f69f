#include "capture/query_variant.h"

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string_view>

namespace lanzhou {
namespace {

constexpr int kExtensionLimit = 16;

bool IsReadable(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.=,~").find(static_cast<char>(c)) != std::string_view::npos;
}

// FNV-1a, 32 bits: the same on every run and every machine.
std::uint32_t Hash(const Text& text) {
  return std::accumulate(text.begin(), text.end(), std::uint32_t{2166136261u},
                         [](std::uint32_t hash, char c) {
                           return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
                         });
}

Text ReadableQuery(const Text& query) {
  Text readable;
  bool changed = false;
  for (unsigned char c : query) {
    if (static_cast<int>(readable.size()) == kReadableQueryLimit) {
      changed = true;
      break;
    }
    changed = changed || !IsReadable(c);
    readable += IsReadable(c) ? static_cast<char>(c) : '_';
  }
  if (!changed) return readable;
  char hash[16];
  std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(Hash(query)));
  return readable + hash;
}

// The first bytes of `text`, at most `limit`, never ending inside a double-byte character.
Text LeftAtCharacter(const Text& text, int limit) {
  size_t end = 0;
  while (end < text.size()) {
    size_t width = static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
    if (end + width > static_cast<size_t>(limit)) break;
    end += width;
  }
  return text.substr(0, end);
}

// Every "/" and "\\" turned into "_", stepping by GBK characters (a second byte 0x5C is no
// separator).
Text WithoutSeparators(Text text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      ++i;
    } else if (text[i] == '/' || text[i] == '\\') {
      text[i] = '_';
    }
  }
  return text;
}

}  // namespace

Text WithoutQuery(const Text& address) { return address.substr(0, address.find_first_of("?#")); }

Text QueryOf(const Text& address) {
  size_t mark = address.find('?');
  if (mark == Text::npos || address.find('#') < mark) return {};
  size_t fragment = address.find('#', mark);
  return address.substr(mark + 1, fragment == Text::npos ? Text::npos : fragment - mark - 1);
}

bool DifferOnlyInQuery(const Text& a, const Text& b) {
  return a != b && WithoutQuery(a) == WithoutQuery(b);
}

Text QueryVariantName(const Text& name, const Text& query) {
  size_t dot = name.rfind('.');
  if (dot == Text::npos || dot == 0 || name.size() - dot > kExtensionLimit) dot = name.size();
  Text stem = name.substr(0, dot), extension = name.substr(dot);
  // The name itself may hold separators only through a hostile listing; they become "_".
  stem = WithoutSeparators(stem);
  extension = WithoutSeparators(extension);
  Text tail = "@" + ReadableQuery(query) + extension;
  int room = kVariantNameLimit - static_cast<int>(tail.size());
  return LeftAtCharacter(stem, room) + tail;
}

}  // namespace lanzhou
