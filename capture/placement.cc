#include "capture/placement.h"

#include <fstream>
#include <vector>

#include "capture/link_rewrite.h"
#include "capture/path_guard.h"
#include "capture/url_mapping.h"
#include "runtime/files.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

const Text kSlash = "/";
constexpr size_t kPieceSize = 1 << 20;
const Text kBackslash = "\\";

// "/" becomes "\", then each pair of "\" becomes one.
Text NormalizeSeparators(const Text& path) {
  return ReplaceText(ReplaceText(path, kSlash, kBackslash), "\\\\", kBackslash);
}

// The left part of `path` up to and including its last "\" (empty when it has none).
Text FolderOf(const Text& path) { return TextLeft(path, FindTextReverse(path, kBackslash)); }

bool ContainsAnyIgnoringCase(const Text& text, const Text* patterns, int count) {
  for (int i = 0; i < count; ++i) {
    if (FindText(text, patterns[i], 1, true) != -1) return true;
  }
  return false;
}

// Name of the folder that directly holds `path`: the text between its last two "\".
Text ParentName(const Text& path) {
  int last = FindTextReverse(path, kBackslash);
  int before = FindTextReverse(path, kBackslash, last);
  return TextMid(path, before + 1, last - before - 1);
}

Text LocalName(CaptureContext& context, const Text& source, Text target, Text& address) {
  target = NormalizeSeparators(target);
  target = ConcatText({FolderOf(target), kBackslash, UrlFileName(address, context.controls)});
  for (const Text& counter :
       {texts::kCopyCounter2Dot, texts::kCopyCounter3Dot, texts::kCopyCounter4Dot})
    target = ReplaceText(target, counter, ".");
  if (FindText(source, texts::kTextFileKind, 1, true) != -1) {
    target = ReplaceText(NormalizeSeparators(target), texts::kTextFileKind);
    if (TextEquals(ParentName(target), context.target_host))
      target = ConcatText({target, ".", context.controls.DefaultSuffix()});
  }
  if (ContainsAnyIgnoringCase(source, texts::kHostDerivedPatterns, 6)) {
    target = ConcatText(
        {FolderOf(target), kBackslash, texts::kIndexName, context.controls.DefaultSuffix()});
  }
  return target;
}

// Writes `source` to `target` with its links rewritten. The file passes through in pieces, so
// a large file costs neither its size in memory nor a second pass; the result is the same as
// rewriting the whole content read at once. A source that cannot be read gives an empty
// file; a target that cannot be created, nothing.
void WriteRewrittenCopy(const Text& source, const Text& target, const Text& host) {
  std::ofstream out(NativePath(target), std::ios::binary | std::ios::trunc);
  if (!out) return;
  std::ifstream in(NativePath(source), std::ios::binary);
  LinkRewriter rewriter(host);
  std::vector<char> buffer(kPieceSize);
  Bytes piece;
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    piece.clear();
    rewriter.Feed(
        {reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<size_t>(in.gcount())},
        piece);
    out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
  if (in.bad()) {
    // A read that fails part-way gives what a failed whole-file read gives: nothing.
    out.close();
    std::ofstream(NativePath(target), std::ios::binary | std::ios::trunc);
    return;
  }
  piece.clear();
  rewriter.Finish(piece);
  out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
}

}  // namespace

void PlaceCapturedFile(CaptureContext& context, Text& source, Text& target, Text& address) {
  target = LocalName(context, source, target, address);
  // The caller's path stays inside the capture folder, but the name repairs work on whole
  // folder names too: ".[2]." and "...txt" become "..", which would climb out of it.
  if (!StaysInside(target)) {
    context.controls.AppendLog(ConcatText({texts::kUnsafePathSkip, address, texts::kLineEnd}));
    return;
  }
  bool rewrite = context.controls.RewriteLinks();
  if (FileExists(target)) {
    context.controls.AppendLog(ConcatText({texts::kFileExistsSkip, address, texts::kLineEnd}));
    return;
  }
  if (!rewrite || ContainsAnyIgnoringCase(source, texts::kMediaKinds, 6)) {
    CopyFileTo(source, target);
    return;
  }
  WriteRewrittenCopy(source, target, context.target_host);
}

}  // namespace lanzhou
