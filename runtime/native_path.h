// Platform paths and native paths, and the run directory.
//
// Paths are Text values in the platform form: "\" separators, with "/" and runs of
// separators accepted as well. They are converted to native UTF-8 paths only at the
// system call.
#ifndef RUNTIME_NATIVE_PATH_H_
#define RUNTIME_NATIVE_PATH_H_

#include <string>
#include <string_view>

#include "runtime/text.h"

namespace lanzhou {

// The folder of the executable, without a trailing "\"; also the current directory once the
// program has set it at start-up.
Text RunDirectory();
// Makes RunDirectory() answer `dir` (front ends that work in a folder of their choice).
void SetRunDirectory(std::string_view dir);

// The native UTF-8 path for a platform path: "\" becomes "/" by GBK character stepping,
// runs of separators become one, then GBK becomes UTF-8.
std::string NativePath(std::string_view path);
// The platform path for a native UTF-8 path: UTF-8 becomes GBK ('?' for what GBK lacks), "/"
// becomes "\\", runs of separators become one, and a trailing separator goes unless the path
// is a bare root.
Text PlatformPath(std::string_view native);
// True when the native path survives the trip to a platform path and back: it holds no "\"
// (the platform form reads every "\" as a separator, so the path would name another folder)
// and it converts to GBK and back unchanged.
bool CarriesAsPlatformPath(std::string_view native);
// True when the executable's folder, the run directory unless a front end sets another,
// CarriesAsPlatformPath: the program can work in it.
bool ExecutableFolderIsUsable();

}  // namespace lanzhou

#endif  // RUNTIME_NATIVE_PATH_H_
