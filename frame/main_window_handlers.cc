/*
 * Wires the main window's buttons to their handlers, each of which reaches its controls by name
 * through the toolkit. The bound lambdas hold a pointer to the toolkit and a copy of the actions,
 * so the toolkit must outlive the window's events.
 */
#include "frame/main_window_handlers.h"

#include "frame/main_window_controls.h"
#include "frame/start_handler.h"
#include "preview/preview_handler.h"

namespace lanzhou {

namespace mw = main_window;

void OpenFolderHandler(Toolkit& toolkit, const FrameActions& actions) {
  // While a run works, Start stays off: a second run would fill the same capture folder and
  // site folder under the first.
  if (!actions.capture_working || !actions.capture_working()) {
    toolkit.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, false);
  }
  actions.open_site_folder();
}

void CopyLogHandler(Toolkit& toolkit) {
  toolkit.SetClipboardText(toolkit.GetText(mw::kName, mw::kLogBox, Property::kText));
}

void CloseLogHandler(Toolkit& toolkit) {
  toolkit.SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, false);
  // The log is emptied as well as hidden, so the next time the panel is shown it starts blank.
  toolkit.SetText(mw::kName, mw::kLogBox, Property::kText, {});
}

void BindMainWindowHandlers(Toolkit& toolkit, const FrameActions& actions) {
  // A pointer rather than a reference, so each lambda can capture it by value.
  Toolkit* tk = &toolkit;
  toolkit.Bind(mw::kName, mw::kStartButton, Event::kClicked,
               [tk, actions](const EventArgs&) { StartHandler(*tk, actions); });
  toolkit.Bind(mw::kName, mw::kOpenFolderButton, Event::kClicked,
               [tk, actions](const EventArgs&) { OpenFolderHandler(*tk, actions); });
  toolkit.Bind(mw::kName, mw::kCopyLogButton, Event::kClicked,
               [tk](const EventArgs&) { CopyLogHandler(*tk); });
  toolkit.Bind(mw::kName, mw::kCloseLogButton, Event::kClicked,
               [tk](const EventArgs&) { CloseLogHandler(*tk); });
  BindPreviewHandler(toolkit, {mw::kName, mw::kPreviewButton, mw::kAddressBox});
}

}  // namespace lanzhou
