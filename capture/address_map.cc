/*
 * Builds the address map the preview server reads, from notes the run takes as it places files.
 * NotePlacedFile keeps only files inside the capture folder and records each one in both
 * placed_files and address_of_file. AddressMapContent turns each note into an AddressMapKey and a
 * "/"-separated relative path. It drops lines a map line cannot carry, as well as repeated keys.
 * WriteAddressMap reads placed_files once, so it must follow every note.
 */
#include "capture/address_map.h"

#include <algorithm>
#include <set>

#include "capture/path_guard.h"
#include "runtime/gbk.h"
#include "runtime/replace_file.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

bool StartsWithIgnoringCase(const Text& text, const Text& start) {
  return TextEqualsIgnoringCase(TextLeft(text, TextLength(start)), start);
}

// What a line of the map cannot carry.
bool FitsOnALine(std::string_view text) {
  // Rejects empty text and every control byte, including TAB and line ends. Bytes from 0x80 up
  // pass, so UTF-8 text beyond ASCII fits.
  return !text.empty() && std::none_of(text.begin(), text.end(),
                                       [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("\t").append(value).append("\n");
}

// "/" becomes "\", and every run of "\" one.
Text SingleBackslashes(const Text& path) {
  // Each pass halves every run of backslashes, so a run of four needs two passes.
  Text result = ReplaceText(path, "/", "\\");
  while (FindText(result, "\\\\") != -1) result = ReplaceText(result, "\\\\", "\\");
  return result;
}

}  // namespace

Text RelativeToCaptureFolder(const CaptureContext& context, const Text& local_path) {
  const Text folder =
      SingleBackslashes(ConcatText({context.run_directory, "\\", context.target_host, "\\"}));
  const Text local = SingleBackslashes(local_path);
  // The prefix test is case-sensitive. With run directory "C:\r" and host "site", folder is
  // "C:\r\site\", and "C:/r/site//a/b.htm" normalizes to "C:\r\site\a\b.htm", giving "a\b.htm".
  if (TextLeft(local, TextLength(folder)) != folder) return {};
  return TextMid(local, TextLength(folder) + 1, TextLength(local));
}

void NotePlacedFile(CaptureContext& context, const Text& address, const Text& local_path,
                    bool rewritten, bool query_variant) {
  Text relative = RelativeToCaptureFolder(context, local_path);
  if (relative.empty()) return;
  Text slashed = ReplaceText(address, "\\", "/");
  // emplace leaves an existing entry, so a path keeps the first address noted for it, while
  // placed_files takes every note.
  context.address_of_file.emplace(relative, slashed);
  context.placed_files.push_back({slashed, relative, rewritten, query_variant});
}

Text AddressMapKey(const Text& address, const Text& host) {
  Text rest;
  if (StartsWithIgnoringCase(address, texts::kHttpScheme)) {
    rest = TextMid(address, TextLength(texts::kHttpScheme) + 1, TextLength(address));
  } else if (StartsWithIgnoringCase(address, texts::kHttpsScheme)) {
    rest = TextMid(address, TextLength(texts::kHttpsScheme) + 1, TextLength(address));
  }
  if (rest.empty()) return {};
  int fragment = FindText(rest, "#");
  // Keeps only the characters before the "#".
  if (fragment != -1) rest = TextLeft(rest, fragment - 1);
  int end = TextLength(rest) + 1;
  for (const char* mark : {"/", "?"}) {
    int at = FindText(rest, mark);
    if (at != -1 && at < end) end = at;
  }
  Text site = TextLeft(rest, end - 1);
  Text path = TextMid(rest, end, TextLength(rest));
  const bool own =
      !host.empty() && (TextEqualsIgnoringCase(site, host) ||
                        TextEqualsIgnoringCase(site, ConcatText({texts::kWwwPrefix, host})));
  if (!own) return ConcatText({"/", site, path});
  if (TextLeft(path, 1) != "/") path = ConcatText({"/", path});
  return path;
}

Bytes AddressMapContent(const Text& host, const std::vector<PlacedFile>& placed) {
  std::string out(kAddressMapHeader);
  out += "\n";
  std::string utf8_host = Utf8FromGbk(host);
  // An unfit host still writes the "host" line, with an empty value.
  AppendLine(out, "host", FitsOnALine(utf8_host) ? utf8_host : std::string());
  std::set<std::string> seen;
  for (const PlacedFile& file : placed) {
    // A plain relative path: no ".." piece, no leading or doubled separator.
    Text relative = ReplaceText(file.local, "\\", "/");
    if (!StaysInside(relative) || TextLeft(relative, 1) == "/" || FindText(relative, "//") != -1)
      continue;
    std::string key = Utf8FromGbk(AddressMapKey(file.address, host));
    std::string local = Utf8FromGbk(relative);
    if (!FitsOnALine(key) || !FitsOnALine(local)) continue;
    // Later files with the same key are skipped.
    if (!seen.insert(key).second) continue;
    AppendLine(out, key, local);
  }
  return Bytes(out.begin(), out.end());
}

bool WriteAddressMap(const CaptureContext& context) {
  return ReplaceFileBytes(ConcatText({context.run_directory, texts::kAddressMapFile}),
                          AddressMapContent(context.target_host, context.placed_files));
}

}  // namespace lanzhou
