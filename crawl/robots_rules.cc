#include "crawl/robots_rules.h"

#include <cctype>

#include "runtime/text.h"

namespace lanzhou::crawl {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// One spelling for paths and patterns alike (RFC 9309 section 2.2.2): escapes of unreserved
// characters decoded ("%62" -> "b"), other escapes in upper case, non-ASCII bytes encoded.
std::string NormalisePath(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      const auto decoded = static_cast<unsigned char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      if (IsUnreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        out += {'%', kHex[decoded >> 4], kHex[decoded & 15]};
      }
      i += 2;
    } else if (c >= 0x80) {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "Key: value # comment" -> "key" (lower case) and "value"; false for a line without a colon.
bool ParseLine(std::string_view line, std::string& key, std::string_view& value) {
  line = line.substr(0, line.find('#'));
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = ToLower(Trim(line.substr(0, colon)));
  value = Trim(line.substr(colon + 1));
  return true;
}

// Whether a user-agent line's value names the crawler: its product token, any capitals.
bool NamesAgent(std::string_view value, std::string_view product_token) {
  return ToLower(value) == ToLower(product_token);
}

}  // namespace

bool RobotsPatternMatches(std::string_view pattern, std::string_view path) {
  const bool anchored = !pattern.empty() && pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  size_t p = 0;
  size_t s = 0;
  size_t star = std::string_view::npos;  // the pattern position after the last star
  size_t star_s = 0;                     // where that star's run ends in the path
  while (true) {
    if (p == pattern.size() && (!anchored || s == path.size())) return true;
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_s = s;
    } else if (p < pattern.size() && s < path.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos && star_s < path.size()) {
      p = star;
      s = ++star_s;
    } else {
      return false;
    }
  }
}

RobotsRules RobotsRules::Parse(std::string_view text, std::string_view product_token) {
  text = text.substr(0, kMaxBytes);
  RobotsRules named;   // the rules of the groups naming the crawler
  RobotsRules anyone;  // the rules of the "*" groups
  bool any_named = false;
  bool group_named = false;
  bool group_anyone = false;
  bool in_rules = false;  // a rule has been read since the group's user-agent lines
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    std::string key;
    std::string_view value;
    const bool parsed = ParseLine(text.substr(0, end), key, value);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!parsed) continue;
    if (key == "user-agent") {
      if (in_rules) group_named = group_anyone = in_rules = false;
      const bool names = NamesAgent(value, product_token);
      group_named = group_named || names;
      any_named = any_named || names;
      group_anyone = group_anyone || value == "*";
    } else if (key == "allow" || key == "disallow") {
      in_rules = true;
      // An empty value is no rule ("Disallow:" allows everything).
      if (value.empty()) continue;
      const Rule rule{key == "allow", NormalisePath(value)};
      if (group_named) named.rules_.push_back(rule);
      if (group_anyone) anyone.rules_.push_back(rule);
    }
  }
  return any_named ? named : anyone;
}

RobotsRules RobotsRules::DisallowAll() {
  RobotsRules rules;
  rules.rules_.push_back({.allow = false, .pattern = "/"});
  return rules;
}

bool RobotsRules::Allows(std::string_view path_and_query) const {
  const std::string path = NormalisePath(path_and_query);
  if (path == "/robots.txt") return true;
  size_t best_length = 0;
  bool allowed = true;
  bool matched = false;
  for (const Rule& rule : rules_) {
    if (!RobotsPatternMatches(rule.pattern, path)) continue;
    const size_t length = rule.pattern.size();
    if (!matched || length > best_length) {
      allowed = rule.allow;
      best_length = length;
      matched = true;
    } else if (length == best_length && rule.allow) {
      allowed = true;
    }
  }
  return allowed;
}

}  // namespace lanzhou::crawl
