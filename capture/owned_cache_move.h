// Moving a cached file into place instead of copying it, for a cache that belongs to the run.
#ifndef CAPTURE_OWNED_CACHE_MOVE_H_
#define CAPTURE_OWNED_CACHE_MOVE_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

enum class OwnedMove {
  kNotMoved,  // nothing changed: the caller copies or rewrites as usual
  kPlaced,    // the file is at `target` with the bytes the copy or rewriting would give
  kFailed,    // moved, but its rewritten content could not be written: no file is left there
};

// Moves the cached file `source` to `target` (both platform paths) when the run owns its cache
// (context.cached_files_owned) and the move can give what the copy gives: `source` lies below
// context.cache_root, is a regular file with no other link, `target` does not exist and both
// lie on one file system. With `rewrite`, the file (up to 16 MiB; a larger one is not moved)
// is read whole first and, once moved, holds its content with RewriteLinks applied for
// context.target_host, as a rewritten copy would. A moved file is writable by its owner, as a
// copy is; one moved as it is keeps its times. A user's cache is never owned, so it is never
// moved from.
OwnedMove MoveOwnedCachedFile(const CaptureContext& context, const Text& source, const Text& target,
                              bool rewrite);

}  // namespace lanzhou

#endif  // CAPTURE_OWNED_CACHE_MOVE_H_
