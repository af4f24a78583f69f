#include "capture/url_mapping.h"

#include "runtime/files.h"
#include "runtime/system_texts.h"
#include "runtime/text_list.h"

namespace lanzhou {
namespace {

void ForwardSlashes(Text& address) { address = ReplaceText(address, "\\", "/"); }

}  // namespace

int PositionAfterScheme(const Text& address) {
  return FindText(TextLeft(address, 8), texts::kHttpsScheme, 1, true) == 1 ? 9 : 8;
}

Text UrlFolderPart(Text& address) {
  ForwardSlashes(address);
  // The host is passed over from just after the scheme, so that a record fetched over https
  // lands in the same folder as one fetched over http, where the rewritten links point.
  int start = FindText(address, "/", PositionAfterScheme(address)) + 1;
  int end = FindTextReverse(address, "/");
  int query = FindText(address, "/?");
  if (query != -1) end = query;
  return TextMid(address, start, end - start);
}

Text UrlFileName(Text& address, CaptureControls& controls) {
  ForwardSlashes(address);
  int start = FindTextReverse(address, "/") + 1;
  int end = FindText(address, "?", start);
  if (end == -1) end = TextLength(address) + 1;
  Text name = TextMid(address, start, end - start);
  if (name.empty()) return ConcatText({texts::kIndexName, controls.DefaultSuffix()});
  return name;
}

Text SaveAllFolderPart(Text& address) {
  ForwardSlashes(address);
  Text rest = ReplaceText(ReplaceText(address, texts::kHttpScheme), texts::kHttpsScheme);
  int length = FindTextReverse(rest, "/");
  int query = FindText(rest, "/?");
  if (query != -1) length = query - 1;
  return TextLeft(rest, length);
}

void MakeFolderChain(const CaptureContext& context, const Text& path) {
  // One left-to-right pass: three separators in a row leave two, which name the same folder.
  // Without a run directory the chain would start at the file-system root.
  if (context.run_directory.empty()) return;
  Text chain = ReplaceText(ReplaceText(path, "/", "\\"), "\\\\", "\\");
  TextList pieces = SplitText(chain, "\\");
  Text current = context.run_directory;
  for (int i = 1; i <= pieces.Count(); ++i) {
    // A cache listing may name ".." segments; climbing would create folders outside the run
    // directory, so the chain ends there.
    if (pieces.Member(i) == "..") return;
    current = ConcatText({current, "\\", pieces.Member(i)});
    CreateFolder(current);
  }
}

}  // namespace lanzhou
