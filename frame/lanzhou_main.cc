// lanzhou: the program with its windows. The process entry checks the run directory, makes
// the in-memory module object, registers the exit routine, loads the main window and serves
// events until no window of the program is left. Closing the main window has stopped and joined
// every capture run and removed the helpers; the worker and the toolkit go, main returns, and
// the exit routine runs as the process ends.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "capture_window/autopilot_engine.h"
#include "frame/capture_worker.h"
#include "frame/engine_check_install.h"
#include "frame/frame_actions.h"
#include "frame/main_window_lifecycle.h"
#include "frame/memory_module.h"
#include "platform/browser/toolkit_browser.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "platform/window_lookup/x11_window_owner.h"
#include "runtime/gbk.h"
#include "runtime/native_path.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"
#include "runtime/window_owner.h"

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
  // The one thing left that needs the current directory: with a temporary folder at the root
  // (or none) the browser cache's paths are relative (CacheBesideTemporaryFolder), and the
  // browser writes the cache there while the run's dumper reads it from the run directory.
  // Both must mean the same folder, so the program does not start elsewhere.
  if (chdir(NativePath(RunDirectory()).c_str()) != 0) {
    std::fprintf(stderr, "lanzhou: cannot enter the program's folder %s: %s\n",
                 NativePath(RunDirectory()).c_str(), std::strerror(errno));
    return 1;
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
  // The program's windows are on X11, and so is the window of the preview server the preview
  // button stops by its title (TerminateProcessByName).
  SetWindowOwnerLookup(&FindX11WindowOwner);
  // Every browser control of the program's windows is a browser that fills the cache.
  // The capture window's autopilot walks the site in that browser.
  toolkit->SetBrowserFactory(InstallEngineAutopilot(RecordingBrowserFactory()));
  // The check after each run opens the copy's pages in hidden views of the engine as well.
  InstallEngineCheck();
  memory_module = new MemoryModule;
  if (std::atexit(ExitRoutine) != 0) {
    std::fprintf(stderr, "lanzhou: cannot register the exit routine\n");
    ExitRoutine();
    return 1;
  }

  // Every folder a run uses is named in its surroundings (ProgramSurroundings), and the
  // preview server is started in the run directory by name.
  CaptureWorker worker(*toolkit);
  FrameActions actions = ProgramActions(*toolkit, worker);
  if (!LoadMainWindow(*toolkit, *memory_module, worker, actions, ProgramStartupBlocks())) {
    ReportRuntimeError(0, texts::kErrLoadMainWindow);
  }
  toolkit->RunUntilNoWindow();
  // The main window's will-be-destroyed handler has joined every run: the worker, then the
  // toolkit, go here with no thread left that uses them.
  return 0;
}

}  // namespace
}  // namespace lanzhou

int main() { return lanzhou::Run(); }
