// A build without the engine's page opener: the copy is checked statically only.
#include "frame/engine_check_install.h"

namespace lanzhou {

bool InstallEngineCheck() { return false; }

}  // namespace lanzhou
