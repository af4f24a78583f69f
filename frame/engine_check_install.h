// The browser engine's part of the check after a run (report/engine_opener.h), for the front ends
// that can show a browser: lanzhou, lanzhou-crawl and lanzhou-harvest --replay-check. Built from
// engine_check_views.cc when the build has the engine's page opener, else engine_check_none.cc.
#ifndef FRAME_ENGINE_CHECK_INSTALL_H_
#define FRAME_ENGINE_CHECK_INSTALL_H_

namespace lanzhou {

// Installs the engine's page opener, once, at the start, before any run; false when this build
// has none (the copy is then checked statically only). The engine needs the UI thread to serve
// the default GLib main context while a check runs on another thread.
bool InstallEngineCheck();

}  // namespace lanzhou

#endif  // FRAME_ENGINE_CHECK_INSTALL_H_
