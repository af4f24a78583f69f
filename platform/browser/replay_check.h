// The browser engine's page opener for the check of a finished copy (crawl/page_opener.h):
// one hidden view (hidden_view.h: 1280x900, software rendering, never drawn, as the crawl's) in a
// fresh session, so no cookie or storage of the user's or of an earlier check. The openers
// that live at the same time (the views of one check) share one session, made with the first
// of them and gone with the last, so the next check gets a new one. It opens a page as a crawl view
// does (crawl_page_visit.h: quiet, the page behaviours' scrolling, quiet again) and reports every
// request the page made with how it ended.
//
// Nothing is kept: the view records into no cache, the session keeps its data in memory only,
// and it goes with its last view. Within the check the engine's memory cache is on: what
// every page shares (style sheets, logos) is loaded and decoded once per view, not once per
// page, and since the copy does not change while it is checked, an answer from it is the one
// the server would give again. A failed request (4xx, 5xx, refused) is never answered from it,
// so every page that asks for what the copy lacks, or for the live web, shows it. The check
// collects no links. Requests to any host but 127.0.0.1 are sent to a
// proxy that refuses them, so the check reports what still points at the live web without
// reaching it (or waiting for it).
//
//   report::SetEngineCheckOpener(OpenReplayPageOpener);  // at the front end's start
//
// Threads: OpenReplayPageOpener, Open and the destructor from a thread that is not the UI
// thread (the thread that iterates the default GLib main context, which must keep doing so).
#ifndef PLATFORM_BROWSER_REPLAY_CHECK_H_
#define PLATFORM_BROWSER_REPLAY_CHECK_H_

#include <memory>
#include <string>

#include "crawl/page_opener.h"

namespace lanzhou {

// Null, with a reason, when the engine cannot start or the UI thread has ended.
std::unique_ptr<crawl::PageOpener> OpenReplayPageOpener(std::string* reason);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_REPLAY_CHECK_H_
