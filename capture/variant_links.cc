/*
 * Turns links in captured pages that lead to a page with a query into links to the file that page
 * was saved under. VariantNamesOf builds a map from path, then query, to file name out of the
 * placed files. RewriteLinksToQueryVariants reads each rewritten page, passes its bytes and that
 * map to RewriteVariantLinks, and writes the page back only when it changed.
 */
#include "capture/variant_links.h"

#include <string_view>

#include "capture/address_map.h"
#include "capture/query_variant.h"
#include "runtime/files.h"

namespace lanzhou {
namespace {

constexpr std::string_view kLinkStartMarks = "\"'`=(),<> \t\r\n\f";
// The forward scan also stops at '#', so a fragment stays in place after the new name.
constexpr std::string_view kQueryEndMarks = "\"'`()<> \t\r\n\f#";

bool IsIn(char c, std::string_view marks) { return marks.find(c) != std::string_view::npos; }

// "a/./b/../c" -> "a/c"; a ".." above the root stays at the root.
std::string NormalizeDots(const std::string& path) {
  std::vector<std::string> pieces;
  // The loop runs up to start == size, so a trailing '/' yields an empty last piece that keeps it:
  // "/a/" gives pieces "a" and "", and the result is "/a/".
  size_t start = 1;  // after the leading "/"
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string piece = path.substr(start, end - start);
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      // A final ".." or "." still leaves a folder: "/a/b/.." gives "/a/".
      if (end == path.size()) pieces.emplace_back();
    } else if (piece == ".") {
      if (end == path.size()) pieces.emplace_back();
    } else {
      pieces.push_back(piece);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& piece : pieces) result += "/" + piece;
  return result.empty() ? "/" : result;
}

// The path `link` (no query) leads to from the page at `page_path`; empty for a link with a
// scheme or a host of its own.
std::string Resolve(std::string_view link, const std::string& page_path) {
  // A link with a host or a colon anywhere yields an empty path.
  if (link.starts_with("//") || link.find(':') != std::string_view::npos) return {};
  // A link that is only a query ("?id=2") leads to the page itself.
  if (link.empty()) return page_path;
  if (link.starts_with("/")) return NormalizeDots(std::string(link));
  // The page's folder runs up to its last '/': page "/a/list.asp" and link "x.asp" give
  // "/a/x.asp".
  std::string folder = page_path.substr(0, page_path.rfind('/') + 1);
  return NormalizeDots(folder + std::string(link));
}

std::string Unescaped(std::string_view query) {
  std::string result;
  for (size_t i = 0; i < query.size(); ++i) {
    result += query[i];
    // Skips the "amp;" after a copied '&', so "id=2&amp;p=3" matches the key "id=2&p=3".
    if (query.substr(i).starts_with("&amp;")) i += 4;
  }
  return result;
}

}  // namespace

VariantNames VariantNamesOf(const std::vector<PlacedFile>& placed, const Text& host) {
  VariantNames names;
  for (const PlacedFile& file : placed) {
    if (!file.query_variant) continue;
    Text key = AddressMapKey(file.address, host);
    if (key.empty()) continue;
    // The name is the last backslash-separated piece of the local path.
    size_t slash = file.local.rfind('\\');
    Text name = slash == Text::npos ? file.local : file.local.substr(slash + 1);
    // emplace keeps the first file when two placed files share a path and query.
    names[WithoutQuery(key)].emplace(QueryOf(key), name);
  }
  return names;
}

Bytes RewriteVariantLinks(const Bytes& content, const Text& page_path, const VariantNames& names) {
  std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  std::string out;
  size_t copied = 0;
  for (size_t mark = text.find('?'); mark != std::string_view::npos;
       mark = text.find('?', mark + 1)) {
    // A '?' before copied lies inside a query that has already been replaced.
    if (mark < copied) continue;
    // The backward scan stops at copied, so it never reaches into text already written to out.
    size_t start = mark;
    while (start > copied && !IsIn(text[start - 1], kLinkStartMarks)) --start;
    size_t end = mark + 1;
    while (end < text.size() && !IsIn(text[end], kQueryEndMarks)) ++end;
    std::string_view link = text.substr(start, mark - start);
    auto by_path = names.find(Resolve(link, page_path));
    if (by_path == names.end()) continue;
    auto by_query = by_path->second.find(Unescaped(text.substr(mark + 1, end - mark - 1)));
    if (by_query == by_path->second.end()) continue;
    out.append(text.substr(copied, start - copied));
    out.append(link.substr(0, link.rfind('/') + 1));  // npos + 1 == 0: no folder part
    out.append(by_query->second);
    // Copying resumes at the query's end mark, so the query is dropped: "list.asp?id=2#top" keeps
    // "#top".
    copied = end;
  }
  // Any replacement leaves copied at 1 or more, so 0 means nothing matched and the original bytes
  // come back untouched.
  if (copied == 0) return content;
  out.append(text.substr(copied));
  return Bytes(out.begin(), out.end());
}

void RewriteLinksToQueryVariants(CaptureContext& context) {
  VariantNames names = VariantNamesOf(context.placed_files, context.target_host);
  // With no variants, no page is read.
  if (names.empty()) return;
  const Text folder = ConcatText({context.run_directory, "\\", context.target_host, "\\"});
  for (const PlacedFile& page : context.placed_files) {
    if (!page.rewritten) continue;
    Text path = WithoutQuery(AddressMapKey(page.address, context.target_host));
    if (path.empty()) continue;
    Text local = ConcatText({folder, page.local});
    Bytes content = ReadFileBytes(local);
    Bytes changed = RewriteVariantLinks(content, path, names);
    // A page is written only if its bytes changed, and each failed write is counted.
    if (changed != content && !WriteFileBytes(local, changed)) ++context.unwritten_files;
  }
}

}  // namespace lanzhou
