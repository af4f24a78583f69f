// The main window's life: what its created handler does (helpers written beside the program,
// the skin applied, the packed texts unpacked into the window) and what its will-be-destroyed
// handler does (helpers removed, the preview server ended and its file removed).
#ifndef FRAME_MAIN_WINDOW_LIFECYCLE_H_
#define FRAME_MAIN_WINDOW_LIFECYCLE_H_

#include <array>
#include <cstdint>
#include <span>

#include "frame/capture_worker.h"
#include "frame/frame_actions.h"
#include "frame/helper_folder_share.h"
#include "frame/memory_module.h"
#include "platform/toolkit/toolkit.h"

namespace lanzhou {

// The blocks the created handler uses.
struct StartupBlocks {
  std::span<const std::uint8_t> skin_library;
  std::span<const std::uint8_t> skin_data;
  // Texts 1 to 4: the description, the contact note, the window caption, the hidden
  // browser's page; each a packed data block of GBK text.
  std::array<std::span<const std::uint8_t>, 4> packed_texts;
};

// The blocks this program carries.
StartupBlocks ProgramStartupBlocks();

// The created handler, on the UI thread: takes this instance's share of the run directory's
// helpers (`helpers`), writes pasco.exe and cygwin1.dll into the run
// directory where nothing of that name stands (an existing file is kept, whatever it holds);
// loads the skin library through `module` and calls its SkinH_AttachRes with the skin data;
// removes what a site-folder transfer cut off earlier left beside WWW (SweepTransferLeftovers);
// sets the captions of 标签2 and 标签3 (with their places) and of the window, and the hidden
// browser's address, from the packed texts. Reports nothing: a step that fails leaves its
// file missing, the window unskinned or a text empty.
void MainWindowCreated(Toolkit& toolkit, MemoryModule& module, const StartupBlocks& blocks,
                       HelperFolderShare& helpers);

// The will-be-destroyed handler, on the UI thread: stops the capture runs and joins them
// (CaptureWorker::WindowClosing), removes pasco.exe and cygwin1.dll from the run directory, stops
// the preview server this instance started, serves events for 500 ms so that it can end, then
// removes webserver.exe, and gives up its share of the helpers. While another instance of the
// run directory runs, the three files stay for it. Reports nothing.
void MainWindowWillBeDestroyed(CaptureWorker& worker, const FrameActions& actions,
                               HelperFolderShare& helpers);

// Binds every handler of the main window (buttons, created, will-be-destroyed), then loads
// and shows it. False when it cannot be loaded. `module`, `worker` and the toolkit must
// outlive the window.
bool LoadMainWindow(Toolkit& toolkit, MemoryModule& module, CaptureWorker& worker,
                    const FrameActions& actions, const StartupBlocks& blocks);

}  // namespace lanzhou

#endif  // FRAME_MAIN_WINDOW_LIFECYCLE_H_
