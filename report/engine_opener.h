// Which page opener (crawl/page_opener.h) the check of a copy uses: a front end that can show a
// browser installs a factory for the engine's openers (platform/browser, replay_check.h); without
// one the copy is checked statically only.
#ifndef REPORT_ENGINE_OPENER_H_
#define REPORT_ENGINE_OPENER_H_

#include <functional>
#include <memory>
#include <string>

#include "crawl/page_opener.h"

namespace lanzhou::report {

using crawl::PageOpener;
using crawl::PageOpening;
using crawl::RequestSeen;

// Makes an opener (a hidden view with a fresh, ephemeral session of its own), or null with a
// reason. Called from the thread that runs the check, never the UI thread.
using PageOpenerFactory = std::function<std::unique_ptr<PageOpener>(std::string* reason)>;

// The factory the check after a run uses; none (an empty function) until a front end that can
// show a browser installs one, at its start, before any run.
void SetEngineCheckOpener(PageOpenerFactory factory);
const PageOpenerFactory& EngineCheckOpener();

}  // namespace lanzhou::report

#endif  // REPORT_ENGINE_OPENER_H_
