/*
 * Gives $HOME when set and non-empty, else the password database's home for the real user id, read
 * into a buffer that doubles on ERANGE.
 */
#include "runtime/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace lanzhou {

std::string HomeFromEnvironment() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : std::string(home);
}

std::string HomeFromPasswordDatabase() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, so the first size is 16384 bytes.
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A buffer too small for the entry gives ERANGE: grow it and ask again.
  while (true) {
    int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == 0) break;
    // Doubling stops at 1 MiB; any other error also gives empty.
    if (error != ERANGE || buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  // Success with no entry means the user id has none.
  if (found == nullptr || found->pw_dir == nullptr) return std::string();
  return found->pw_dir;
}

std::string HomeFolder() {
  std::string home = HomeFromEnvironment();
  return home.empty() ? HomeFromPasswordDatabase() : home;
}

}  // namespace lanzhou
