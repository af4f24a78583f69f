// The folder of the running executable: where the program's run directory, its system folder
// and a helper's runtime library are found.
#ifndef RUNTIME_EXECUTABLE_FOLDER_H_
#define RUNTIME_EXECUTABLE_FOLDER_H_

#include <string>

namespace lanzhou {

// Native UTF-8 path without a trailing "/" ("/" itself for an executable at the root); empty
// when the system does not tell (no /proc).
std::string ExecutableFolder();

}  // namespace lanzhou

#endif  // RUNTIME_EXECUTABLE_FOLDER_H_
