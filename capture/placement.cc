#include "capture/placement.h"

#include <optional>
#include <span>

#include "capture/address_map.h"
#include "capture/link_rewrite.h"
#include "capture/link_source.h"
#include "capture/owned_cache_move.h"
#include "capture/path_guard.h"
#include "capture/query_variant.h"
#include "capture/url_mapping.h"
#include "runtime/file_stream.h"
#include "runtime/files.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

const Text kSlash = "/";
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

// The beginning of `target` that the name repairs leave alone: the capture folder (run
// directory + "\" + target host + "\"), or failing that the run directory + "\", when the
// target begins with it; empty when it begins with neither. The repairs are meant for names
// that the cache made; the folders the run writes into are the user's, and a "[2]." or
// ".txt" in their names must not send the file elsewhere.
Text KeptPrefix(const CaptureContext& context, const Text& target) {
  const Text run = ConcatText({context.run_directory, kBackslash});
  for (const Text& folder : {ConcatText({run, context.target_host, kBackslash}), run}) {
    Text normal = NormalizeSeparators(folder);
    if (!normal.empty() && TextLeft(target, TextLength(normal)) == normal) return normal;
  }
  return Text();
}

// `target` with `repair` applied to its part below KeptPrefix.
template <typename Repair>
Text RepairBelowKept(const CaptureContext& context, const Text& target, Repair repair) {
  Text kept = KeptPrefix(context, target);
  return ConcatText({kept, repair(Text(target.substr(kept.size())))});
}

Text LocalName(CaptureContext& context, const Text& source, Text target, Text& address) {
  target = NormalizeSeparators(target);
  target = ConcatText({FolderOf(target), kBackslash, UrlFileName(address, context.controls)});
  target = RepairBelowKept(context, target, [](Text below) {
    for (const Text& counter :
         {texts::kCopyCounter2Dot, texts::kCopyCounter3Dot, texts::kCopyCounter4Dot})
      below = ReplaceText(below, counter, ".");
    return below;
  });
  if (FindText(source, texts::kTextFileKind, 1, true) != -1) {
    target = RepairBelowKept(context, NormalizeSeparators(target), [](const Text& below) {
      return ReplaceText(below, texts::kTextFileKind);
    });
    if (TextEquals(ParentName(target), context.target_host))
      target = ConcatText({target, ".", context.controls.DefaultSuffix()});
  }
  if (ContainsAnyIgnoringCase(source, texts::kHostDerivedPatterns, 6)) {
    target = ConcatText(
        {FolderOf(target), kBackslash, texts::kIndexName, context.controls.DefaultSuffix()});
  }
  return target;
}

// How much of a source is rewritten and written at a time: a piece and its rewritten copy
// (half a megabyte each) fit together in a core's second-level cache on current processors,
// so that the copy goes to the file from the cache and not from memory.
constexpr size_t kRewritePiece = size_t{512} << 10;

// Writes `source` to `target` with its links rewritten. The file passes through in pieces, so
// a large file costs neither its size in memory nor a second pass; the result is the same as
// rewriting the whole content read at once. A source that cannot be read (or is no regular
// file: a link, a FIFO or a device is never opened) gives an empty file. False when the
// source's content did not reach the target whole.
bool WriteRewrittenCopy(const Text& source, const Text& target, const Text& host) {
  std::optional<FileWriter> out;
  out.emplace(target);
  if (!out->ok()) return false;
  LinkSource in(source);
  std::optional<LinkRewriter> rewriter;
  rewriter.emplace(host);
  // The rewritten pieces pass through a buffer that the thread keeps from one file to the next.
  thread_local Bytes piece;
  bool written = true;
  auto take = [&](std::span<const std::uint8_t> bytes) {
    piece.clear();
    rewriter->Feed(bytes, piece);
    return written = out->Write(piece);
  };
  // The source changed while it was read: the copy starts over.
  auto restart = [&] {
    out->Close();
    out.emplace(target);
    rewriter.emplace(host);
    return written = out->ok();
  };
  if (!in.ReadAll(take, restart, kRewritePiece)) {
    if (!written) return false;
    // A source that cannot be read, or fails part-way, gives what a failed whole-file read
    // gives: an empty file. Its content is lost all the same, so it counts as not written.
    out->Close();
    FileWriter(target).Close();
    return false;
  }
  piece.clear();
  rewriter->Finish(piece);
  return out->Write(piece) && out->Close();
}

// Where a page is kept whose target another address took that differs from it only in its
// query: beside it, under QueryVariantName. Empty when the target is not such a page's (a file
// from before the run, the same address again, another path) or when that place is taken too.
Text QueryVariantTarget(const CaptureContext& context, const Text& target, const Text& address) {
  auto taken = context.address_of_file.find(RelativeToCaptureFolder(context, target));
  if (taken == context.address_of_file.end() || !DifferOnlyInQuery(taken->second, address))
    return {};
  const Text folder = FolderOf(target);
  const Text name = TextMid(target, TextLength(folder) + 1, TextLength(target));
  Text variant = ConcatText({folder, QueryVariantName(name, QueryOf(address))});
  if (!StaysInside(variant) || FileExists(variant)) return {};
  return variant;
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
  bool query_variant = false;
  if (FileExists(target)) {
    Text variant = QueryVariantTarget(context, target, address);
    if (variant.empty()) {
      context.controls.AppendLog(ConcatText({texts::kFileExistsSkip, address, texts::kLineEnd}));
      return;
    }
    target = variant;
    query_variant = true;
    context.controls.AppendLog(
        ConcatText({texts::kQueryVariantKept, address, texts::kKeptAsFile,
                    RelativeToCaptureFolder(context, target), texts::kLineEnd}));
  }
  // The copy is the run's own file: a read-only bit from the cache would keep the capture
  // folder and the site folder from being emptied by the next run.
  const bool copied = !rewrite || ContainsAnyIgnoringCase(source, texts::kMediaKinds, 6);
  const OwnedMove moved = MoveOwnedCachedFile(context, source, target, !copied);
  bool written = moved == OwnedMove::kPlaced;
  if (moved == OwnedMove::kNotMoved) {
    written = copied ? CopyFileTo(source, target, CopyMode::kWritableCopy)
                     : WriteRewrittenCopy(source, target, context.target_host);
  }
  if (written)
    NotePlacedFile(context, address, target, !copied, query_variant);
  else
    ++context.unwritten_files;
}

}  // namespace lanzhou
