// lanzhou: the program with its windows. The process entry prepares the run directory, makes
// the in-memory module object, registers the exit routine, loads the main window and serves
// events until no window of the program is left; then the exit routine runs and the process
// ends, without waiting for a capture run that may still be working.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame/capture_worker.h"
#include "frame/frame_actions.h"
#include "frame/main_window_lifecycle.h"
#include "frame/memory_module.h"
#include "platform/browser/toolkit_browser.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

// The in-memory module object, from process start to the exit routine.
MemoryModule* memory_module = nullptr;

// Runs once as the process ends: unloads the skin library with the module object. The target
// host and the cache root belong to each run's own state and go with the process.
void ExitRoutine() {
  delete memory_module;
  memory_module = nullptr;
  std::fflush(nullptr);
}

int Run() {
  // The program works in its own folder through the folder's platform path, where every "\"
  // is a separator: a folder whose path holds one would be taken for another folder, and the
  // helpers, the capture and the site folder would land there. Nothing is touched.
  if (!ExecutableFolderIsUsable()) {
    std::fprintf(stderr,
                 "lanzhou: %s\nThe path of the program's folder holds a \"\\\" or a character "
                 "without a GBK form.\n",
                 Utf8FromGbk(texts::kRunDirectoryUnusable).c_str());
    return 1;
  }
  if (chdir(NativePath(RunDirectory()).c_str()) != 0) {
    std::perror("lanzhou: cannot enter the program's folder");
  }
  std::string why;
  std::unique_ptr<GtkToolkit> toolkit = GtkToolkit::Create(&why);
  if (toolkit == nullptr) {
    std::fprintf(stderr,
                 "lanzhou: no display to show the window on (%s).\n"
                 "Start it from a desktop session, or under a virtual display: xvfb-run %s\n",
                 why.c_str(), "lanzhou");
    return 1;
  }
  // Every browser control of the program's windows is a browser that fills the cache.
  toolkit->SetBrowserFactory(RecordingBrowserFactory());
  memory_module = new MemoryModule;
  if (std::at_quick_exit(ExitRoutine) != 0)
    std::perror("lanzhou: cannot register the exit routine");

  // The worker and the toolkit live until the process ends: a capture run may still use
  // them while the process goes.
  auto* worker = new CaptureWorker(*toolkit);
  FrameActions actions = ProgramActions(*toolkit, *worker);
  if (!LoadMainWindow(*toolkit, *memory_module, *worker, actions, ProgramStartupBlocks())) {
    ReportRuntimeError(0, texts::kErrLoadMainWindow);
  }
  toolkit.release()->RunUntilNoWindow();
  return 0;
}

}  // namespace
}  // namespace lanzhou

int main() {
  int code = lanzhou::Run();
  // No static destructors run: a capture thread may still be working with the program's state.
  std::quick_exit(code);
}
