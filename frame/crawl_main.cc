// lanzhou-crawl: the browser engine walks a site by itself into a browser cache of the
// program's own, then lanzhou-harvest's capture copies it into OUT/WWW. The engine's views live
// on this main thread, which runs the GLib main loop; the crawl and the capture run on a thread
// of their own (RunCrawlFront).
#include <gtk/gtk.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/crawl_display.h"
#include "frame/crawl_engine.h"
#include "frame/crawl_options.h"
#include "frame/crawl_run.h"
#include "frame/engine_check_install.h"
#include "frame/main_loop_run.h"
#include "frame/stop_signals.h"

namespace {

lanzhou::CrawlConsole Console() {
  lanzhou::CrawlConsole console;
  console.terminal = isatty(STDERR_FILENO) != 0;
  winsize size{};
  if (console.terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    console.columns = size.ws_col;
  }
  return console;
}

// Ends the process with the status. The X server of the program's own is stopped first, and
// nothing runs after that which could touch the display: GTK ends a process that loses its
// display with a status of its own.
[[noreturn]] void End(lanzhou::CrawlDisplay& display, const lanzhou::HarvestStatus& status) {
  if (!status.message.empty()) std::fprintf(stderr, "lanzhou-crawl: %s\n", status.message.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  display.Stop();
  std::_Exit(status.exit_code);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  lanzhou::CrawlOptions options;
  std::string error;
  if (!lanzhou::ParseCrawlOptions(args, options, error)) {
    std::fprintf(stderr, "lanzhou-crawl: %s\n%s", error.c_str(), lanzhou::CrawlUsage().c_str());
    return 2;
  }
  // Before any other thread starts: the first signal ends the crawl, the second the run.
  lanzhou::StopSignals signals(2);
  lanzhou::CrawlDisplay display;
  const lanzhou::HarvestStatus address_checked = lanzhou::CheckCrawlAddress(options);
  if (address_checked.exit_code != 0) End(display, address_checked);
  if (!display.Ensure(error)) End(display, {1, error});
  if (!gtk_init_check(nullptr, nullptr)) End(display, {1, "the display cannot be opened"});
  lanzhou::InstallEngineCheck();  // the check after the capture opens the copy in the engine too

  const lanzhou::HarvestStatus status = lanzhou::RunServingMainLoop([&] {
    return lanzhou::RunCrawlFront(options, signals, lanzhou::OpenEngineLoaders, Console());
  });
  End(display, status);
}
