#include "platform/urlcache/cache_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lanzhou {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_dir) home = pw->pw_dir;
  }
  return home;
}

}  // namespace

std::filesystem::path TemporaryFolder() {
  for (const char* name : {"TMP", "TEMP"}) {
    const std::string v = Env(name);
    if (!v.empty()) return v;
  }
  std::string cache = Env("XDG_CACHE_HOME");
  const std::filesystem::path base =
      cache.empty() ? HomeFolder() / ".cache" : std::filesystem::path(cache);
  return base / "lanzhou" / "Temp";
}

std::filesystem::path CacheLocation() {
  // The parent of the temporary folder, found as the capture finds it in the platform form
  // of the folder (which always ends in one separator): the text up to and including the
  // separator before the last one. No separator there gives an empty, relative parent.
  std::string temp = TemporaryFolder().string();
  if (!temp.empty() && temp.back() == '/') temp.pop_back();
  const size_t slash = temp.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : temp.substr(0, slash + 1);
  return std::filesystem::path(parent) / "Temporary Internet Files" / "Content.IE5";
}

}  // namespace lanzhou
