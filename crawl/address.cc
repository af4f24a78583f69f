#include "crawl/address.h"

#include <algorithm>
#include <cctype>

#include "runtime/uri_text.h"

namespace lanzhou::crawl {
namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerText(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// A byte that cannot stand in an address as it is: a control, a blank, a non-ASCII byte or
// one of the characters that browsers encode as well.
bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`';
}

// Escapes in upper case ("%2f" -> "%2F") and the bytes of NeedsEscape encoded; a "%" that
// starts no escape stays as it is, as browsers leave it.
std::string NormaliseEscapes(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
      out += '%';
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])));
      i += 2;
    } else if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// What surrounds an address as written: blanks and controls at both ends, and tabs and line
// ends inside, which browsers drop.
std::string Cleaned(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : s.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::string_view WithoutFragment(std::string_view s) { return s.substr(0, s.find('#')); }

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// The scheme of an address ("http" for "HTTP://..."), lower case; empty when it has none.
std::string SchemeOf(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!std::isalpha(c) && !(i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))) {
      return {};
    }
  }
  return LowerText(s.substr(0, colon));
}

bool IsHostByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const std::string_view inside = host.substr(1, host.size() - 2);
    return host.size() >= 3 && host.back() == ']' &&
           std::all_of(inside.begin(), inside.end(),
                       [](char c) { return IsHex(c) || c == ':' || c == '.'; });
  }
  return std::all_of(host.begin(), host.end(), IsHostByte);
}

// The port in its normal form (no leading zeros, empty for the default); false when it is no
// number up to 65535.
bool NormalPort(std::string_view digits, std::string_view scheme, std::string& port) {
  if (digits.empty()) {
    port.clear();
    return true;
  }
  long value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  const long default_port = scheme == "https" ? 443 : 80;
  port = value == default_port ? std::string() : std::to_string(value);
  return true;
}

// Splits "user@host:port" into the parts; false when the host or the port is malformed.
bool ParseAuthority(std::string_view authority, AddressParts& parts) {
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.userinfo = NormaliseEscapes(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  size_t host_end = 0;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host_end = close + 1;
    if (host_end < authority.size() && authority[host_end] != ':') return false;
  } else {
    host_end = std::min(authority.find(':'), authority.size());
  }
  parts.host = LowerText(authority.substr(0, host_end));
  std::string_view digits =
      host_end < authority.size() ? authority.substr(host_end + 1) : std::string_view();
  return ValidHost(parts.host) && NormalPort(digits, parts.scheme, parts.port);
}

}  // namespace

std::string AddressParts::Authority() const { return port.empty() ? host : host + ":" + port; }

std::string AddressParts::Text() const {
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += Authority() + path;
  if (has_query) out += "?" + query;
  return out;
}

std::optional<AddressParts> ParseAddress(std::string_view address) {
  const std::string cleaned = Cleaned(address);
  std::string_view s = WithoutFragment(cleaned);
  AddressParts parts;
  parts.scheme = SchemeOf(s);
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  s.remove_prefix(parts.scheme.size() + 1);
  if (s.size() < 2 || !IsSlash(s[0]) || !IsSlash(s[1])) return std::nullopt;
  s.remove_prefix(2);
  size_t authority_end = 0;
  while (authority_end < s.size() && !IsSlash(s[authority_end]) && s[authority_end] != '?') {
    ++authority_end;
  }
  if (!ParseAuthority(s.substr(0, authority_end), parts)) return std::nullopt;
  s.remove_prefix(authority_end);
  const size_t question = s.find('?');
  std::string path(s.substr(0, question));
  std::replace(path.begin(), path.end(), '\\', '/');
  parts.path = NormaliseEscapes(RemoveDotSegments(path.empty() ? "/" : path));
  if (question != std::string_view::npos) {
    parts.has_query = true;
    parts.query = NormaliseEscapes(s.substr(question + 1));
  }
  return parts;
}

std::optional<std::string> NormaliseAddress(std::string_view address) {
  std::optional<AddressParts> parts = ParseAddress(address);
  if (!parts) return std::nullopt;
  return parts->Text();
}

std::optional<std::string> ResolveAddress(std::string_view base, std::string_view reference) {
  const std::optional<AddressParts> b = ParseAddress(base);
  if (!b) return std::nullopt;
  const std::string cleaned = Cleaned(reference);
  const std::string_view ref = WithoutFragment(cleaned);
  if (!SchemeOf(ref).empty()) return NormaliseAddress(ref);
  if (ref.size() >= 2 && IsSlash(ref[0]) && IsSlash(ref[1])) {
    return NormaliseAddress(b->scheme + ":" + std::string(ref));
  }
  const std::string origin =
      b->scheme + "://" + (b->userinfo.empty() ? "" : b->userinfo + "@") + b->Authority();
  if (ref.empty()) return b->Text();
  if (IsSlash(ref[0])) return NormaliseAddress(origin + std::string(ref));
  if (ref[0] == '?') return NormaliseAddress(origin + b->path + std::string(ref));
  // A relative path: merged with the base's folder; ParseAddress resolves the dot segments.
  const std::string folder = b->path.substr(0, b->path.rfind('/') + 1);
  return NormaliseAddress(origin + folder + std::string(ref));
}

}  // namespace lanzhou::crawl
