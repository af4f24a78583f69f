// Copying the capture folder into the site folder: every folder of the tree first, breadth
// first, then every file, folder by folder in the order the folders were found.
#ifndef CAPTURE_TREE_COPY_H_
#define CAPTURE_TREE_COPY_H_

#include <atomic>

#include "runtime/text.h"
#include "runtime/text_list.h"

namespace lanzhou {

// Copies the folder `source` (given without a trailing "\") into `destination`, creating the
// destination folder when it is missing, and overwriting files that exist there; files only
// in the destination stay. A `source` that is a single file (with any of the read-only,
// hidden, system or archive attributes) is copied to the path `destination`.
//
// True when every file was copied (also when there was none). False for a missing source, for
// a destination where a file stands (longer than 3 characters: a drive root goes on), and at
// the first file that fails to copy: files later in the order are not copied, and folders and
// files made so far stay. With `process_events`, pending user-interface events are dispatched
// after each folder entry read and each file copied. When `stop` (if given) becomes true, the
// copy ends after the file in hand, with false.
bool CopyTree(const Text& source, const Text& destination, bool process_events,
              const std::atomic<bool>* stop = nullptr);

// The walk of CopyTree over prepared roots that end in "\". `pending` holds the relative
// folders still to be listed (CopyTree passes one empty member, the root); it is empty when the
// walk returns. Only one directory listing is open at a time.
bool CopyTreeWalk(const Text& source_root, TextList& pending, const Text& destination_root,
                  bool process_events, const std::atomic<bool>* stop = nullptr);

// The number of files of the tree `source` that have no regular file of the same size at the
// same place below `destination`: what a CopyTree that returned false left out.
int CountFilesNotCopied(const Text& source, const Text& destination);

// The number of files in the tree `source`: what a transfer that placed none of them left out.
int CountFilesBelow(const Text& source);

}  // namespace lanzhou

#endif  // CAPTURE_TREE_COPY_H_
