// The check's pages open in the engine's hidden views (platform/browser/replay_check.h).
#include "frame/engine_check_install.h"
#include "platform/browser/replay_check.h"
#include "report/engine_opener.h"

namespace lanzhou {

bool InstallEngineCheck() {
  report::SetEngineCheckOpener(OpenReplayPageOpener);
  return true;
}

}  // namespace lanzhou
