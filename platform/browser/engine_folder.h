// Where the browser engine keeps its own data (cookies, local storage, its caches) while a
// browser view lives: a folder of the program's own beside the browser cache, never the
// engine's default folders in the user's home. Each view gets a new sub-folder, so a capture
// never starts with the cookies or cached data of an earlier one; the cache-clearing command
// empties the whole folder.
#ifndef PLATFORM_BROWSER_ENGINE_FOLDER_H_
#define PLATFORM_BROWSER_ENGINE_FOLDER_H_

#include <filesystem>
#include <string>

namespace lanzhou {

// "Browser Engine" in the parent of the user's temporary folder, beside
// "Temporary Internet Files". Nothing is created.
std::filesystem::path EngineDataLocation();

// Creates and gives a new, empty sub-folder of EngineDataLocation() for one view; empty, with
// a reason, when it cannot be made.
std::filesystem::path NewEngineFolder(std::string* reason);

// Removes everything inside EngineDataLocation() (the folder itself stays). True when it is
// empty afterwards, also when it does not exist; false with a reason otherwise.
bool ClearEngineData(std::string* reason);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_ENGINE_FOLDER_H_
