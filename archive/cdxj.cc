/*
 * Builds CDXJ index lines: SurtKey turns an http or https address into its sort key, JsonString
 * escapes values for the JSON part, and CdxjLine joins the key, the timestamp and a JSON object
 * holding only the fields that are set.
 */
#include "archive/cdxj.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <vector>

#include "runtime/uri_text.h"

namespace lanzhou {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // Lower-cases ASCII letters byte by byte; casting to unsigned char keeps high bytes valid for
  // tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string SurtKey(std::string_view url) {
  if (url.substr(0, 5) != "http:" && url.substr(0, 6) != "https:") return std::string(url);
  // "www." goes before the address is put in lower case, as the common indexers do.
  static const std::regex kWww("^(https?://)www[0-9]*\\.");
  std::string lower = Lower(
      std::regex_replace(std::string(url), kWww, "$1", std::regex_constants::format_first_only));
  const size_t scheme_end = lower.find("://");
  // Reached for addresses such as "http:foo" that lack "://".
  if (scheme_end == std::string::npos) return std::string(url);
  const std::string scheme = lower.substr(0, scheme_end);
  std::string rest = lower.substr(scheme_end + 3);
  rest.resize(std::min(rest.find('#'), rest.size()));
  const size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string authority = rest.substr(0, authority_end);
  std::string tail = rest.substr(authority_end);
  const size_t at = authority.rfind('@');
  // Userinfo before the last '@' is dropped.
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  std::string port;
  const size_t colon = authority.rfind(':');
  // An authority containing ']' is kept whole, so an IPv6 literal's colons and any port stay in
  // the host.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
  }
  std::vector<std::string> labels;
  for (size_t pos = 0;;) {
    const size_t dot = host.find('.', pos);
    // Splits on dots, so "a.b.com" gives labels "a", "b", "com", reversed to "com,b,a"; an empty
    // host yields one empty label and the key starts with ")".
    labels.push_back(host.substr(pos, dot - pos));
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  std::reverse(labels.begin(), labels.end());
  std::string key;
  for (size_t i = 0; i < labels.size(); ++i) key += (i ? "," : "") + labels[i];
  if (!port.empty()) key += ":" + port;
  key += ")";
  const size_t question = tail.find('?');
  std::string path = tail.substr(0, question);
  // Backslashes become slashes before encoding, so "\a\b" keys as "/a/b".
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) path = "/";
  key += RemoveDotSegments(PercentEncoded(path, {"\"<>`{}"}));
  // A lone "?" with nothing after it adds no query to the key.
  if (question != std::string::npos && question + 1 < tail.size()) {
    const std::string query = PercentEncoded(tail.substr(question + 1), {"\"<>'"});
    std::vector<std::string> args;
    for (size_t pos = 0;;) {
      const size_t amp = query.find('&', pos);
      args.push_back(query.substr(pos, amp - pos));
      if (amp == std::string::npos) break;
      pos = amp + 1;
    }
    // Arguments sort bytewise; empty ones left by "&&" are kept and sort first.
    std::sort(args.begin(), args.end());
    key += "?";
    for (size_t i = 0; i < args.size(); ++i) key += (i ? "&" : "") + args[i];
  }
  return key;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string CdxjLine(const CdxjEntry& e) {
  std::string json = "{\"url\":" + JsonString(e.url);
  if (!e.mime.empty()) json += ",\"mime\":" + JsonString(e.mime);
  // Status, length and offset are written as quoted strings, not JSON numbers.
  if (e.status != 0) json += ",\"status\":\"" + std::to_string(e.status) + "\"";
  if (!e.digest.empty()) json += ",\"digest\":" + JsonString(e.digest);
  json += ",\"length\":\"" + std::to_string(e.length) + "\"";
  json += ",\"offset\":\"" + std::to_string(e.offset) + "\"";
  json += ",\"filename\":" + JsonString(e.filename) + "}";
  // The key is derived from the URL, while the JSON keeps the URL as given.
  return SurtKey(e.url) + " " + e.timestamp + " " + json + "\n";
}

}  // namespace lanzhou
