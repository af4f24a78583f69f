// The user's temporary folder: $TMP or $TEMP when set, as the platform looks them up, otherwise
// a folder of the program's own under the user's cache folder, created when first asked for.
#include "runtime/temporary_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "runtime/gbk.h"
#include "runtime/home_folder.h"

namespace lanzhou {
namespace {

std::string Environment(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// mkdir -p for a native absolute path.
bool MakeFolders(const std::string& native) {
  for (size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    std::string prefix = native.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DefaultTemporaryFolder() {
  std::string cache = Environment("XDG_CACHE_HOME");
  if (cache.empty()) {
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    cache = home + "/.cache";
  }
  std::string folder = cache + "/lanzhou/Temp";
  return MakeFolders(folder) ? folder : std::string();
}

}  // namespace

Text SpecialFolder(int kind) {
  if (kind != kTemporaryFolder) return Text();
  std::string native = Environment("TMP");
  if (native.empty()) native = Environment("TEMP");
  if (native.empty()) native = DefaultTemporaryFolder();
  if (native.empty()) return Text();
  // A UTF-8 path has no byte 0x2F inside a character, and neither has GBK, so the separators
  // can be swapped byte by byte.
  Text platform = GbkFromUtf8(native);
  std::replace(platform.begin(), platform.end(), '/', '\\');
  if (LastCharacter(platform) != "\\") platform += '\\';
  return platform;
}

}  // namespace lanzhou
