// lanzhou-crawl built without the engine's crawl views: it refuses every crawl with a reason.
#include "frame/crawl_engine.h"

namespace lanzhou {

std::unique_ptr<LoaderSet> OpenEngineLoaders(int, const std::string&, std::string* reason) {
  *reason = "this build carries no crawl views";
  return nullptr;
}

}  // namespace lanzhou
