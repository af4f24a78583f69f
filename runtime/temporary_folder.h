// The platform's special folders, of which the user's temporary folder is the one kept.
#ifndef RUNTIME_TEMPORARY_FOLDER_H_
#define RUNTIME_TEMPORARY_FOLDER_H_

#include "runtime/text.h"

namespace lanzhou {

// The kind of SpecialFolder that names the user's temporary folder.
constexpr int kTemporaryFolder = 11;

// Kind kTemporaryFolder: the user's temporary folder (platform form), ending in "\"; empty on
// failure and for every other kind.
Text SpecialFolder(int kind);

}  // namespace lanzhou

#endif  // RUNTIME_TEMPORARY_FOLDER_H_
