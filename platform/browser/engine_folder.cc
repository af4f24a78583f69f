#include "platform/browser/engine_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

#include "platform/urlcache/cache_clear.h"
#include "platform/urlcache/cache_location.h"

namespace lanzhou {

namespace fs = std::filesystem;

namespace {

constexpr char kLockName[] = "view.lock";
// A folder being made is named so until its lock is held; sweeps pass such names over.
constexpr char kMakingPrefix[] = ".making-";

// Opens the lock file of `folder`: -1 when there is none.
int OpenLock(const fs::path& folder, int flags) {
  return open((folder / kLockName).c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// True when the lock of `folder` is there and a live view holds it. flock locks belong to an
// open file, so a view of this process holds its folder against this process's sweeps too.
bool Held(const fs::path& folder) {
  const int fd = OpenLock(folder, 0);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);  // lets go of the lock when it was taken here
  return held;
}

// Makes `making`, locks the lock file inside, and renames it to `folder`: the lock is held before
// the folder can be seen under a name that sweeps consider. The lock file, or -1 with `ec`.
int MakeHeld(const fs::path& making, const fs::path& folder, std::error_code& ec) {
  if (!fs::create_directory(making, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return -1;
  }
  const int fd = OpenLock(making, O_CREAT | O_EXCL);
  if (fd < 0 || flock(fd, LOCK_EX) != 0 || rename(making.c_str(), folder.c_str()) != 0) {
    ec = std::error_code(errno, std::generic_category());
    if (fd >= 0) close(fd);
    std::error_code ignored;
    fs::remove_all(making, ignored);
    return -1;
  }
  return fd;
}

}  // namespace

fs::path EngineDataLocation() {
  // CacheLocation() is "<parent>/Temporary Internet Files/Content.IE5".
  return CacheLocation().parent_path().parent_path() / "Browser Engine";
}

void RemoveStaleEngineFolders() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(EngineDataLocation(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kMakingPrefix, 0) == 0) continue;
    std::error_code type_ec;
    if (!entry.is_directory(type_ec) || entry.is_symlink(type_ec)) continue;
    if (!Held(entry.path())) fs::remove_all(entry.path(), type_ec);
  }
}

std::unique_ptr<EngineFolder> EngineFolder::Make(std::string* reason) {
  static std::atomic<unsigned> counter{0};
  const fs::path base = EngineDataLocation();
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) {
    *reason = "cannot create " + base.string() + ": " + ec.message();
    return nullptr;
  }
  RemoveStaleEngineFolders();
  // The process id and a counter make the name unique among live views; a folder left by an
  // earlier process of the same id is never reused, since the rename must not replace it.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const fs::path folder = base / name;
    if (fs::exists(folder, ec)) continue;
    const int lock = MakeHeld(base / (kMakingPrefix + name), folder, ec);
    if (lock >= 0) return std::unique_ptr<EngineFolder>(new EngineFolder(folder, lock));
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      *reason = "cannot create " + folder.string() + ": " + ec.message();
      return nullptr;
    }
  }
  *reason = "no free folder name in " + base.string();
  return nullptr;
}

EngineFolder::~EngineFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  close(lock_);
}

bool ClearEngineData(std::string* reason) { return EmptyFolder(EngineDataLocation(), "", reason); }

}  // namespace lanzhou
