#include "runtime/cache_paths.h"

#include "runtime/system_texts.h"

namespace lanzhou {

Text ParentOfTemporaryFolder(const Text& temp) {
  // The search is limited to position L - 1, which passes over the trailing "\".
  int found = FindTextReverse(temp, "\\", TextLength(temp) - 1);
  return TextLeft(temp, found);
}

CachePaths CacheBesideTemporaryFolder(const Text& temp) {
  Text parent = ParentOfTemporaryFolder(temp);
  return {ConcatText({parent, texts::kCacheRootTail}), ConcatText({parent, texts::kIndexFileTail})};
}

}  // namespace lanzhou
