// The browser control as the GTK toolkit hosts it: a RecordingBrowser behind the toolkit's
// BrowserControlView seam (platform/toolkit/browser_view.h), with GBK texts and the toolkit's
// events: kTitleChanged, kStatusTextChanged, kLoadStarted, kLoadFinished and kCacheWriteFailed (its
// text says which resource and why, as StoreFailureText does). Deleting the view finishes its
// stores first (RecordingBrowser::FinishStores), serving the main loop meanwhile: its events,
// store failures among them, still reach the control until then.
#ifndef PLATFORM_BROWSER_TOOLKIT_BROWSER_H_
#define PLATFORM_BROWSER_TOOLKIT_BROWSER_H_

#include "platform/browser/recording_browser.h"
#include "platform/toolkit/browser_view.h"

namespace lanzhou {

// Makes a recording browser for each browser control the toolkit shows; none (the control
// keeps its placeholder and reports kCacheWriteFailed) when the engine cannot start. Call it
// before any web view exists: on a display without a GPU render node it has the engine draw
// into shared memory for the whole process, since its GPU path would show empty views there.
BrowserFactory RecordingBrowserFactory(RecordingBrowser::Options options = {});

// The recording browser behind a view that RecordingBrowserFactory made; null for any other
// view (or none).
RecordingBrowser* RecordingBrowserOf(BrowserControlView* view);

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_TOOLKIT_BROWSER_H_
