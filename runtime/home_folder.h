// The user's home folder, looked up in one place for the temporary folder and for the folders
// that DeleteFolder protects. Native UTF-8 paths; safe to call from any thread.
#ifndef RUNTIME_HOME_FOLDER_H_
#define RUNTIME_HOME_FOLDER_H_

#include <string>

namespace lanzhou {

// $HOME as set; empty when unset or empty.
std::string HomeFromEnvironment();

// The home folder that the password database gives the user (read with getpwuid_r, so that
// no other thread's lookup can overwrite it); empty when there is none.
std::string HomeFromPasswordDatabase();

// $HOME when set and non-empty, else the password database's; empty when neither is known.
std::string HomeFolder();

}  // namespace lanzhou

#endif  // RUNTIME_HOME_FOLDER_H_
