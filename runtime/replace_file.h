// Replacing a file whole, so that a reader sees the old content or the new, never a part.
#ifndef RUNTIME_REPLACE_FILE_H_
#define RUNTIME_REPLACE_FILE_H_

#include <string_view>

#include "runtime/text.h"

namespace lanzhou {

// Writes `bytes` to a new file beside `path` and renames it over `path`. What stood at `path`
// is replaced itself: a symbolic link there is not followed. False, with `path` unchanged,
// when the new file could not be written or renamed.
bool ReplaceFileBytes(std::string_view path, const Bytes& bytes);

}  // namespace lanzhou

#endif  // RUNTIME_REPLACE_FILE_H_
