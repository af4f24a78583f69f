/*
 * Finds the running executable's folder by reading the /proc/self/exe link and cutting it at its
 * last slash.
 */
#include "runtime/executable_folder.h"

#include <unistd.h>

#include <climits>

namespace lanzhou {

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  const std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  // "/usr/bin/tool" gives "/usr/bin"; "/tool" has its slash at 0, hence "/".
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace lanzhou
