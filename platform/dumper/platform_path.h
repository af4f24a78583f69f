// Platform paths as the dumper receives them on its command line: GBK text with "\" (or "/")
// separators.
#ifndef PLATFORM_DUMPER_PLATFORM_PATH_H_
#define PLATFORM_DUMPER_PLATFORM_PATH_H_

#include <string>
#include <string_view>

namespace lanzhou {

// The native UTF-8 path: "\" becomes "/" stepping by GBK characters (a second byte 0x5C is
// not a separator), runs of separators become one, then GBK becomes UTF-8. Bytes that are
// not GBK are kept as they are.
std::string NativeFromPlatformPath(std::string_view path);

}  // namespace lanzhou

#endif  // PLATFORM_DUMPER_PLATFORM_PATH_H_
