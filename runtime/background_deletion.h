// Folders deleted on a thread of their own. Deleting a large tree that lies on the disk is
// mostly waiting for the disk (each file's blocks are freed, and discarded where the file
// system does that at once), so a caller with more to do starts the deletion and goes on.
#ifndef RUNTIME_BACKGROUND_DELETION_H_
#define RUNTIME_BACKGROUND_DELETION_H_

#include "runtime/text.h"

namespace lanzhou {

// Starts deleting `path` as DeleteFolder does, on a thread of its own. Before the process
// ends, every deletion started is waited for.
void DeleteFolderInBackground(const Text& path);

// Returns once every deletion started so far has ended.
void WaitForBackgroundDeletions();

}  // namespace lanzhou

#endif  // RUNTIME_BACKGROUND_DELETION_H_
