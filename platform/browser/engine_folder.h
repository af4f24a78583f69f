// Where the browser engine keeps its own data (cookies, local storage, its caches) while a
// browser view lives: a folder of the program's own beside the browser cache, never the
// engine's default folders in the user's home. Each view gets a new sub-folder, so a capture
// never starts with the cookies or cached data of an earlier one; the cache-clearing command
// empties the whole folder.
//
// The engine's network process may still write into a view's folder for a while after the view
// is gone (it finishes its own work on its own time, and the engine offers no way to wait for
// that), so removing the folder with the view is not enough. Each view's folder therefore holds
// a lock file that the view keeps locked while it lives; a folder whose lock nobody holds (its
// view is gone, or the process that made it ended) is stale, and is removed when the next view
// starts, in this process or in another.
#ifndef PLATFORM_BROWSER_ENGINE_FOLDER_H_
#define PLATFORM_BROWSER_ENGINE_FOLDER_H_

#include <filesystem>
#include <memory>
#include <string>

namespace lanzhou {

// "Browser Engine" in the parent of the user's temporary folder, beside
// "Temporary Internet Files". Nothing is created.
std::filesystem::path EngineDataLocation();

// One view's folder, held while the object lives.
class EngineFolder {
 public:
  // Removes the stale folders of EngineDataLocation(), then makes a new, empty sub-folder of it
  // for one view (but for its lock file) and holds it. Null, with a reason, when it cannot be
  // made.
  static std::unique_ptr<EngineFolder> Make(std::string* reason);
  ~EngineFolder();  // removes the folder, then lets it go
  EngineFolder(const EngineFolder&) = delete;
  EngineFolder& operator=(const EngineFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  EngineFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_;  // the open, locked lock file
};

// Removes every sub-folder of EngineDataLocation() that no live view holds.
void RemoveStaleEngineFolders();

// Removes everything inside EngineDataLocation() (the folder itself stays). True when it is
// empty afterwards, also when it does not exist; false with a reason otherwise.
bool ClearEngineData(std::string* reason);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_ENGINE_FOLDER_H_
