// The capture window's autopilot on the program's browser engine: the page loader drives the
// browser the window shows (its own session, its own cache), the crawl's counts reach the
// window through the GLib main loop, and robots.txt is read over HTTP.
//
//   toolkit->SetBrowserFactory(InstallEngineAutopilot(RecordingBrowserFactory()));
//
// The loader drives the browser control made last that still exists: the program has one
// browser control at a time, the capture window's.
#ifndef CAPTURE_WINDOW_AUTOPILOT_ENGINE_H_
#define CAPTURE_WINDOW_AUTOPILOT_ENGINE_H_

#include "platform/toolkit/browser_view.h"

namespace lanzhou {

// Installs the program's autopilot (SetProgramAutopilot) and returns `inner` wrapped so that
// the autopilot finds the browser it made. Call once at start-up, on the UI thread.
BrowserFactory InstallEngineAutopilot(BrowserFactory inner);

}  // namespace lanzhou

#endif  // CAPTURE_WINDOW_AUTOPILOT_ENGINE_H_
