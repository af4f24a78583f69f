// Looking for a cached file in every sub-folder of the browser cache, for records whose file is
// not where the record says or has the wrong size.
#ifndef CAPTURE_CACHED_FILE_SEARCH_H_
#define CAPTURE_CACHED_FILE_SEARCH_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

// Lists the folders of context.cache_root (which ends in "\"), "." included, in the order the
// file system gives them, and returns cache root + "\" + folder + "\" + file name for the
// first folder holding a regular file of that name whose size equals `expected_size` (any size
// when it is 0). ".." (outside the cache), links to folders, and entries of that name that are
// no regular file (a symbolic link, a FIFO, a device, a folder) are passed over. The doubled
// separator after the cache root is kept. The empty text when no folder holds it, when the cache
// root cannot be listed, or when `file_name` is not a plain name (empty, or holding a separator).
// Reads only; runs on the capture thread.
Text FindCachedFile(const CaptureContext& context, const Text& file_name,
                    std::int64_t expected_size);

}  // namespace lanzhou

#endif  // CAPTURE_CACHED_FILE_SEARCH_H_
