#include "platform/browser/engine_folder.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "platform/urlcache/cache_clear.h"
#include "platform/urlcache/cache_location.h"

namespace lanzhou {

namespace fs = std::filesystem;

fs::path EngineDataLocation() {
  // CacheLocation() is "<parent>/Temporary Internet Files/Content.IE5".
  return CacheLocation().parent_path().parent_path() / "Browser Engine";
}

fs::path NewEngineFolder(std::string* reason) {
  static std::atomic<unsigned> counter{0};
  const fs::path base = EngineDataLocation();
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) {
    *reason = "cannot create " + base.string() + ": " + ec.message();
    return {};
  }
  // The process id and a counter make the name unique among live views; a folder left by an
  // earlier process of the same id is never reused, since create_directory must make it.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path folder =
        base / (std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) {
      *reason = "cannot create " + folder.string() + ": " + ec.message();
      return {};
    }
  }
  *reason = "no free folder name in " + base.string();
  return {};
}

bool ClearEngineData(std::string* reason) { return EmptyFolder(EngineDataLocation(), "", reason); }

}  // namespace lanzhou
