#include "preview/preview_handler.h"

#include "data/embedded_files.h"
#include "data/program_blocks.h"
#include "runtime/native_path.h"
#include "runtime/owned_process.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

// The server this program started last. Another instance's server, in this folder or another,
// is never this one: each instance ends only its own.
OwnedProcess& OurServer() {
  static OwnedProcess server;
  return server;
}

// Writes the embedded server to `path`, replacing what is there. A running program's file
// cannot be replaced; then the write fails and the file already there stays.
bool WriteServerFile(const Text& path) {
  std::span<const std::uint8_t> block = ProgramBlock(blocks::kWebServer);
  return !block.empty() && WriteExecutableFile(path, block);
}

void StartPreview(Toolkit& toolkit, const PreviewControls& c) {
  toolkit.SetText(c.window, c.button, Property::kCaption, texts::kPreviewStopCaption);
  StopPreviewServer();
  Text path = PreviewServerPath();
  WriteServerFile(path);
  // The server serves its current directory: the run directory, whatever the program's own.
  OurServer().Start(RunDirectory(), path);
  Text address = toolkit.GetText(c.window, c.address_box, Property::kText);
  toolkit.SetText(c.window, c.address_box, Property::kText, ReplaceText(address, "\\", "/"));
}

void StopPreview(Toolkit& toolkit, const PreviewControls& c) {
  toolkit.SetText(c.window, c.button, Property::kCaption, texts::kPreviewCaption);
  StopPreviewServer();
}

}  // namespace

void OnPreviewClicked(Toolkit& toolkit, const PreviewControls& controls) {
  Text caption = toolkit.GetText(controls.window, controls.button, Property::kCaption);
  if (TextEquals(caption, texts::kPreviewCaption)) {
    StartPreview(toolkit, controls);
  } else {
    StopPreview(toolkit, controls);
  }
}

void BindPreviewHandler(Toolkit& toolkit, const PreviewControls& controls) {
  toolkit.Bind(controls.window, controls.button, Event::kClicked,
               [&toolkit, controls](const EventArgs&) { OnPreviewClicked(toolkit, controls); });
}

bool StopPreviewServer() { return OurServer().End(); }

Text PreviewServerPath() { return ConcatText({RunDirectory(), "\\", texts::kWebServerExe}); }

}  // namespace lanzhou
