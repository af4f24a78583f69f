/*
 * Binds the main window's created and will-be-destroyed handlers, then loads the window. The
 * created handler first joins the folder share, then writes the helpers, sweeps transfer
 * leftovers, applies the skin from an in-memory library and fills in the packed texts. The
 * will-be-destroyed handler joins the runs and asks the share whether this instance is last. It
 * then removes the dumper files, stops the preview server and waits before removing its file, and
 * leaves the share at the end. One HelperFolderShare is captured by both handlers.
 */
#include "frame/main_window_lifecycle.h"

#include "capture/site_transfer.h"
#include "data/embedded_files.h"
#include "data/program_blocks.h"
#include "frame/main_window_controls.h"
#include "frame/main_window_handlers.h"
#include "platform/skin/skin_library.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/native_path.h"
#include "runtime/system_texts.h"
#include "runtime/unpack.h"

namespace lanzhou {

namespace mw = main_window;

namespace {

// How long the will-be-destroyed handler lets a terminated preview server take to end.
constexpr int kServerEndMilliseconds = 500;

Text UnpackedText(std::span<const std::uint8_t> block) {
  // Each block is unpacked into bytes, and those bytes are read as text.
  return BytesToText(UnpackData(Bytes(block.begin(), block.end())));
}

void ApplySkin(MemoryModule& module, const StartupBlocks& blocks) {
  // A failed load or a missing export skips the skin, and the window keeps its default look.
  if (module.LoadFromMemory(blocks.skin_library) == nullptr) return;
  auto attach = reinterpret_cast<SkinAttachFunction>(module.FindExport(texts::kSkinExport));
  if (attach == nullptr) return;
  attach(blocks.skin_data.data(), std::uint32_t(blocks.skin_data.size()), nullptr, 0, 0, 0);
}

void SetPlace(Toolkit& toolkit, std::string_view control, int left, int top) {
  toolkit.SetPosition(mw::kName, control, Property::kLeft, left);
  toolkit.SetPosition(mw::kName, control, Property::kTop, top);
}

void SetPackedTexts(Toolkit& toolkit, const StartupBlocks& blocks) {
  toolkit.SetText(mw::kName, mw::kDescriptionLabel, Property::kCaption,
                  UnpackedText(blocks.packed_texts[0]));
  SetPlace(toolkit, mw::kDescriptionLabel, 8, 18);
  SetPlace(toolkit, mw::kDescriptionGroup, 16, 12);
  toolkit.SetText(mw::kName, mw::kContactLabel, Property::kCaption,
                  UnpackedText(blocks.packed_texts[1]));
  SetPlace(toolkit, mw::kContactLabel, 24, 283);
  toolkit.SetText(mw::kName, kWindowItself, Property::kCaption,
                  UnpackedText(blocks.packed_texts[2]));
  toolkit.SetText(mw::kName, mw::kBrowser, Property::kAddress,
                  UnpackedText(blocks.packed_texts[3]));
}

// Joins with "\\", the separator of the run directory's platform paths.
Text InRunDirectory(const Text& name) { return ConcatText({RunDirectory(), "\\", name}); }

}  // namespace

StartupBlocks ProgramStartupBlocks() {
  StartupBlocks blocks;
  blocks.skin_library = ProgramBlock(blocks::kSkinLibrary);
  blocks.skin_data = ProgramBlock(blocks::kSkinData);
  for (size_t i = 0; i < blocks.packed_texts.size(); ++i) {
    blocks.packed_texts[i] = ProgramBlock(blocks::kPackedText[i]);
  }
  return blocks;
}

void MainWindowCreated(Toolkit& toolkit, MemoryModule& module, const StartupBlocks& blocks,
                       HelperFolderShare& helpers) {
  // The share is taken before the helpers are written. Join waits for any instance that is still
  // leaving, so that instance cannot remove the new copies.
  helpers.Join(RunDirectory());
  WriteMissingEmbeddedFiles(RunDirectory());
  // A run cut off while its copy took the site folder's place left it beside.
  SweepTransferLeftovers(ConcatText({RunDirectory(), texts::kSiteFolder}));
  ApplySkin(module, blocks);
  SetPackedTexts(toolkit, blocks);
}

void MainWindowWillBeDestroyed(CaptureWorker& worker, const FrameActions& actions,
                               HelperFolderShare& helpers) {
  worker.WindowClosing();
  // Another instance of this folder still running needs the helpers: they stay for it.
  const bool last = helpers.LastToLeave();
  if (last) {
    RemoveFile(InRunDirectory(texts::kDumperExe));
    RemoveFile(InRunDirectory(texts::kDumperLibrary));
  }
  // Every instance stops its preview server, last or not. Only the removal of the server's file
  // depends on last, and it waits kServerEndMilliseconds of served events first.
  actions.stop_preview_server();
  DelayWithEvents(kServerEndMilliseconds);
  if (last) RemoveFile(InRunDirectory(texts::kWebServerExe));
  helpers.Leave();
}

bool LoadMainWindow(Toolkit& toolkit, MemoryModule& module, CaptureWorker& worker,
                    const FrameActions& actions, const StartupBlocks& blocks) {
  BindMainWindowHandlers(toolkit, actions);
  Toolkit* tk = &toolkit;
  // Both handlers' lambdas share this object, so the created and will-be-destroyed handlers act on
  // the same lock.
  auto helpers = std::make_shared<HelperFolderShare>();
  toolkit.Bind(mw::kName, kWindowItself, Event::kCreated,
               [tk, &module, blocks, helpers](const EventArgs&) {
                 MainWindowCreated(*tk, module, blocks, *helpers);
               });
  toolkit.Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed,
               [&worker, actions, helpers](const EventArgs&) {
                 MainWindowWillBeDestroyed(worker, actions, *helpers);
               });
  // The handlers are bound first, so they are in place by the time the window is loaded.
  return toolkit.LoadWindow(MainWindowLayout());
}

}  // namespace lanzhou
