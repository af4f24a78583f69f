// Where the browser cache lies: beside the user's temporary folder, in
// "Temporary Internet Files\Content.IE5" of the temporary folder's parent. The capture run
// reads the cache there and the browser writes it there; both take the paths from here.
#ifndef RUNTIME_CACHE_PATHS_H_
#define RUNTIME_CACHE_PATHS_H_

#include "runtime/text.h"

namespace lanzhou {

// The browser cache beside one temporary folder, in platform form.
struct CachePaths {
  // The cache's content folder: parent + "\Temporary Internet Files\Content.IE5\". The
  // parent's own final "\" and the leading one of the tail make a doubled separator, which the
  // file primitives read as one.
  Text root;
  // The cache index: parent + "Temporary Internet Files\Content.IE5\index.dat".
  Text index_file;
};

// Parent of the temporary folder `temp` (which ends in "\"): the left part up to and including
// the "\" found searching backwards from the character before the last; empty when there is
// none, so that a temporary folder at a root gives relative cache paths.
Text ParentOfTemporaryFolder(const Text& temp);

// The cache beside the temporary folder `temp`, as SpecialFolder(11) gives it.
CachePaths CacheBesideTemporaryFolder(const Text& temp);

}  // namespace lanzhou

#endif  // RUNTIME_CACHE_PATHS_H_
