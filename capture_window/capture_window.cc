/*
 * Wires the capture window's toolkit events to one WindowState per binding. That state holds the
 * count of resources the browser failed to store and the window's AutopilotControl, and each bound
 * handler keeps it alive through a shared pointer. The layout handlers place the browser and the
 * status bar from the outer size. Pane 1 carries the browser's status text, the autopilot's count
 * or a store failure, with the failure count appended once any failure has been seen.
 * ShowCaptureWindow binds all of this before it shows the window.
 */
#include "capture_window/capture_window.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "capture_window/autopilot_control.h"
#include "capture_window/capture_window_layout.h"
#include "runtime/system_texts.h"

namespace lanzhou {

namespace {

namespace cw = capture_window;

// For a 1000 x 700 outer size, these give a browser at 0, 73 that is 992 x 572.
constexpr int kBrowserTop = 73;
constexpr int kBrowserWidthLess = 8;
constexpr int kBrowserHeightLess = 128;
// The status bar's height, and how far its top lies above the window's outer bottom edge.
constexpr int kStatusBarHeight = 24;
// For an outer height of 700, the bar's top is 652.
constexpr int kStatusBarTopLess = 48;
constexpr int kStatusPaneWidth = 40;
// Wide enough that the pane runs to the bar's right end at any window size.
constexpr int kMessagePaneWidth = 1000000;

// What one shown window remembers: the resources its browser could not store so far, and its
// autopilot.
struct WindowState {
  // Only grows; once it is above 0, every text shown through ShowMessage carries it.
  int store_failures = 0;
  std::unique_ptr<AutopilotControl> autopilot;
};

void SetPlace(Toolkit& toolkit, std::string_view control, const ControlPlace& place) {
  toolkit.SetPosition(cw::kName, control, Property::kWidth, place.width);
  toolkit.SetPosition(cw::kName, control, Property::kHeight, place.height);
  toolkit.SetPosition(cw::kName, control, Property::kTop, place.top);
  toolkit.SetPosition(cw::kName, control, Property::kLeft, place.left);
}

void SetMessagePane(Toolkit& toolkit, const Text& text) {
  toolkit.SetPaneText(cw::kName, cw::kStatusBar, cw::kMessagePane, text);
}

void OnCreated(Toolkit& toolkit, const AddressSource& address) {
  Text page = toolkit.GetText(address.window, address.control, Property::kText);
  toolkit.SetText(cw::kName, cw::kBrowser, Property::kAddress, page);
  toolkit.AddStatusPane(cw::kName, cw::kStatusBar, texts::kStatusPane, kStatusPaneWidth);
  // Pane 0 gets the fixed status caption, and pane 1, indexed as kMessagePane, starts with the
  // ready text.
  toolkit.AddStatusPane(cw::kName, cw::kStatusBar, texts::kStatusReady, kMessagePaneWidth);
}

void OnPositionChanged(Toolkit& toolkit, const EventArgs& args) {
  SetPlace(toolkit, cw::kBrowser, BrowserPlaceFor(args.width, args.height));
  SetPlace(toolkit, cw::kStatusBar, StatusBarPlaceFor(args.width, args.height));
}

void ShowMessage(Toolkit& toolkit, const WindowState& state, const Text& text) {
  if (state.store_failures == 0) {
    SetMessagePane(toolkit, text);
    return;
  }
  // With 2 failures, a status text T shows as T, two blanks, the unstored-resources label and "2".
  Text count = std::to_string(state.store_failures);
  SetMessagePane(toolkit, ConcatText({text, "  ", texts::kUnstoredResources, count}));
}

// While the autopilot walks the site its count holds the pane: the page's own status texts
// would hide it.
void OnStatusText(Toolkit& toolkit, const WindowState& state, const EventArgs& args) {
  if (state.autopilot != nullptr && state.autopilot->running()) return;
  ShowMessage(toolkit, state, args.text);
}

void OnStoreFailed(Toolkit& toolkit, WindowState& state, const EventArgs& args,
                   const NotStoredSink& not_stored) {
  ++state.store_failures;
  // The failure's own text is shown without the count; the next ShowMessage adds it.
  SetMessagePane(toolkit, args.text);
  if (not_stored) not_stored(args.text);
}

}  // namespace

ControlPlace BrowserPlaceFor(int outer_width, int outer_height) {
  // std::max keeps both sizes at 0 for a window smaller than the margins, such as an outer height
  // of 100.
  return {0, kBrowserTop, std::max(outer_width - kBrowserWidthLess, 0),
          std::max(outer_height - kBrowserHeightLess, 0)};
}

// The bar spans the client area, the outer width less the frame's share (window_layout.h).
ControlPlace StatusBarPlaceFor(int outer_width, int outer_height) {
  return {0, std::max(outer_height - kStatusBarTopLess, 0), std::max(outer_width - kFrameWidth, 0),
          kStatusBarHeight};
}

void BindCaptureWindowHandlers(Toolkit& toolkit, const AddressSource& address,
                               const AutopilotSeam& autopilot, NotStoredSink not_stored) {
  Toolkit* tk = &toolkit;
  // A fresh state for each binding, shared by every handler below, so a later showing starts with
  // no failures and a new autopilot.
  auto state = std::make_shared<WindowState>();
  // The pane shows through a weak hold: the state owns the autopilot.
  std::weak_ptr<WindowState> weak = state;
  state->autopilot =
      std::make_unique<AutopilotControl>(toolkit, autopilot, [tk, weak](const Text& text) {
        // Texts that arrive after the state is freed, or after the window is unloaded, are
        // dropped.
        if (std::shared_ptr<WindowState> s = weak.lock(); s && tk->IsLoaded(cw::kName)) {
          ShowMessage(*tk, *s, text);
        }
      });
  toolkit.Bind(cw::kName, cw::kAutopilotButton, Event::kClicked,
               [state](const EventArgs&) { state->autopilot->OnClicked(); });
  toolkit.Bind(cw::kName, cw::kBrowser, Event::kLoadStarted,
               [state](const EventArgs& args) { state->autopilot->OnLoadStarted(args); });
  // Stopping here joins the crawl thread before the window and its browser, which the loader
  // drives, go away.
  toolkit.Bind(cw::kName, kWindowItself, Event::kWillBeDestroyed,
               [state](const EventArgs&) { state->autopilot->Stop(); });
  toolkit.Bind(cw::kName, kWindowItself, Event::kCreated,
               [tk, address](const EventArgs&) { OnCreated(*tk, address); });
  toolkit.Bind(cw::kName, kWindowItself, Event::kPositionChanged,
               [tk](const EventArgs& args) { OnPositionChanged(*tk, args); });
  toolkit.Bind(cw::kName, cw::kBrowser, Event::kTitleChanged, [tk](const EventArgs& args) {
    tk->SetText(cw::kName, kWindowItself, Property::kCaption, args.text);
  });
  // The browser's status texts reach pane 1 only while no crawl runs.
  toolkit.Bind(cw::kName, cw::kBrowser, Event::kStatusTextChanged,
               [tk, state](const EventArgs& args) { OnStatusText(*tk, *state, args); });
  toolkit.Bind(cw::kName, cw::kBrowser, Event::kCacheWriteFailed,
               [tk, state, not_stored](const EventArgs& args) {
                 OnStoreFailed(*tk, *state, args, not_stored);
               });
}

bool ShowCaptureWindow(Toolkit& toolkit, const AddressSource& address,
                       const AutopilotSeam& autopilot, NotStoredSink not_stored) {
  BindCaptureWindowHandlers(toolkit, address, autopilot, std::move(not_stored));
  // The handlers are bound first, so this showing's created and position events find them.
  return toolkit.ShowWindowModal(CaptureWindowLayout());
}

}  // namespace lanzhou
