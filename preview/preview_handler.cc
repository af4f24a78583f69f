#include "preview/preview_handler.h"

#include "data/embedded_files.h"
#include "runtime/files.h"
#include "runtime/process.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

void StartPreview(Toolkit& toolkit, const PreviewControls& c) {
  toolkit.SetText(c.window, c.button, Property::kCaption, texts::kPreviewStopCaption);
  StopPreviewServer();
  Text path = PreviewServerPath();
  if (const EmbeddedFile* server = FindEmbeddedFile(texts::kWebServerExe)) {
    WriteEmbeddedFile(*server, path);
  }
  RunCommand(path, /*wait=*/false);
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
               [&toolkit, controls] { OnPreviewClicked(toolkit, controls); });
}

bool StopPreviewServer() { return TerminateProcessByName(texts::kWebServerExe); }

Text PreviewServerPath() { return ConcatText({RunDirectory(), "\\", texts::kWebServerExe}); }

}  // namespace lanzhou
