// Moving a cached file into place instead of copying it, for a cache that belongs to the run.
#ifndef CAPTURE_OWNED_CACHE_MOVE_H_
#define CAPTURE_OWNED_CACHE_MOVE_H_

#include "capture/capture_context.h"
#include "runtime/text.h"

namespace lanzhou {

// Moves the cached file `source` to `target` (both platform paths) when the run owns its cache
// (context.cached_files_owned) and the move gives what a writable copy gives: `source` lies
// below context.cache_root, is a regular file with no other link, `target` does not exist and
// both lie on one file system. The moved file keeps its bytes and times and is made writable
// by its owner, as the copy is. False, with nothing changed, whenever one of these does not
// hold: the caller then copies as usual. A user's cache is never owned, so it is never moved
// from.
bool MoveOwnedCachedFile(const CaptureContext& context, const Text& source, const Text& target);

}  // namespace lanzhou

#endif  // CAPTURE_OWNED_CACHE_MOVE_H_
