#include "capture/cached_file_search.h"

#include "runtime/files.h"
#include "runtime/system_texts.h"
#include "runtime/text_list.h"

namespace lanzhou {
namespace {

// A cache file name is one name; a listing that names separators would reach outside the
// cache's folders.
bool IsPlainName(const Text& name) {
  return !name.empty() && FindText(name, "\\") == -1 && FindText(name, "/") == -1;
}

TextList CacheFolders(const Text& cache_root) {
  TextList folders;
  FileSearch search;
  for (Text name =
           FindFileEntry(ConcatText({cache_root, texts::kAllEntries}), kFilterFolders, search);
       !name.empty(); name = FindFileEntry("", kFilterFolders, search)) {
    folders.Append(name);
  }
  CloseFileSearch(search);
  return folders;
}

}  // namespace

Text FindCachedFile(const CaptureContext& context, const Text& file_name,
                    std::int64_t expected_size) {
  if (!IsPlainName(file_name)) return Text();
  TextList folders = CacheFolders(context.cache_root);
  for (int i = 1; i <= folders.Count(); ++i) {
    // ".." is the folder above the cache, which holds the user's other files, not the cache's.
    if (folders.Member(i) == "..") continue;
    Text candidate = ConcatText({context.cache_root, "\\", folders.Member(i), "\\", file_name});
    // Only a regular file is a cached file: a link (to a private file elsewhere), a FIFO (which
    // would make the copy wait for ever), a device or a folder of that name is passed over.
    if (!IsRegularFile(candidate)) continue;
    if (expected_size != 0 && FileSize(candidate) != expected_size) continue;
    return candidate;
  }
  return Text();
}

}  // namespace lanzhou
