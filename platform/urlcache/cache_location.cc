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
  // The parent of the temporary folder, a trailing separator ignored.
  std::string temp = TemporaryFolder().string();
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  const std::filesystem::path parent = std::filesystem::path(temp).parent_path();
  return parent / "Temporary Internet Files" / "Content.IE5";
}

}  // namespace lanzhou
