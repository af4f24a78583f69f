/*
 * Normalises addresses into lookup keys and status lines into their status part. It then wraps the
 * cache's records in a lookup closure over a shared key-to-status map. Stored addresses and
 * queried ones both pass through LookupKey, so they meet despite differences in scheme, host case,
 * default port or fragment.
 */
#include "report/cached_status.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/gbk.h"

namespace lanzhou::report {
namespace {

// Only A to Z change; every byte of a multibyte UTF-8 character passes through as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only `text` is folded, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

std::string LookupKey(std::string_view address) {
  address = Trimmed(address);
  address = address.substr(0, address.find('#'));
  std::string_view default_port;
  if (StartsWithNoCase(address, "http://")) {
    address.remove_prefix(7);
    default_port = ":80";
  } else if (StartsWithNoCase(address, "https://")) {
    address.remove_prefix(8);
    default_port = ":443";
  } else {
    return std::string(address);
  }
  const size_t path_start = std::min(address.find_first_of("/?"), address.size());
  std::string key = "//";
  for (char c : address.substr(0, path_start)) key += Lower(c);
  // Only the scheme's own default is dropped; ":443" after http stays in the key.
  if (key.ends_with(default_port)) key.resize(key.size() - default_port.size());
  std::string_view rest = address.substr(path_start);
  if (rest.empty() || rest[0] != '/') key += '/';
  key += rest;
  return key;
}

std::string StatusOfLine(std::string_view status_line) {
  std::string_view line = Trimmed(status_line);
  if (StartsWithNoCase(line, "http/")) {
    const size_t blank = line.find(' ');
    // "HTTP/1.1 404 Not Found" has its first blank at index 8, giving "404 Not Found"; with no
    // blank the line is kept whole.
    if (blank != std::string_view::npos) return std::string(Trimmed(line.substr(blank)));
  }
  return std::string(line);
}

StatusLookup CachedStatusLookup(const std::unordered_map<Text, Text>& cached_status) {
  // An empty function makes the checker's StatusAtCapture give an empty status.
  if (cached_status.empty()) return {};
  // Records whose addresses differ only in what the key drops (http and https): the one
  // whose address sorts first counts, so that the report is the same for the same cache.
  std::vector<const std::pair<const Text, Text>*> records(cached_status.size());
  std::transform(cached_status.begin(), cached_status.end(), records.begin(),
                 [](const auto& record) { return &record; });
  std::sort(records.begin(), records.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  auto statuses = std::make_shared<std::unordered_map<std::string, std::string>>();
  statuses->reserve(records.size());
  for (const auto* record : records) {
    std::string status = StatusOfLine(Utf8FromGbk(record->second));
    // A record with an empty status is skipped, so a later record with the same key can still
    // supply one; try_emplace keeps the first.
    if (!status.empty()) statuses->try_emplace(LookupKey(Utf8FromGbk(record->first)), status);
  }
  // The shared map lives as long as any copy of the lookup.
  return [statuses](const std::string& address) {
    auto found = statuses->find(LookupKey(address));
    return found != statuses->end() ? found->second : std::string();
  };
}

}  // namespace lanzhou::report
