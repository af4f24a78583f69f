/*
 * Runs the Start button's checks and rewrites on the main window's address box through the
 * toolkit. Unless another instance holds the browser cache, it then hands the run to the frame
 * actions in a fixed order. The small helpers read and write the box and the button caption. Each
 * check reads the box again, so it sees the previous rewrite.
 */
#include "frame/start_handler.h"

#include "frame/main_window_controls.h"
#include "runtime/system_texts.h"

namespace lanzhou {

namespace mw = main_window;

namespace {

Text Address(Toolkit& toolkit) {
  return toolkit.GetText(mw::kName, mw::kAddressBox, Property::kText);
}

void SetAddress(Toolkit& toolkit, const Text& address) {
  toolkit.SetText(mw::kName, mw::kAddressBox, Property::kText, address);
}

void SetStartCaption(Toolkit& toolkit, const Text& caption) {
  toolkit.SetText(mw::kName, mw::kStartButton, Property::kCaption, caption);
}

bool HoldsScheme(const Text& address) {
  return FindText(address, texts::kHttpScheme) != -1 ||
         FindText(address, texts::kHttpsScheme) != -1;
}

bool IsHttpsAddress(const Text& address) {
  int https = FindText(address, texts::kHttpsScheme);
  int http = FindText(address, texts::kHttpScheme);
  return https != -1 && (http == -1 || https < http);
}

// Steps 1 to 3: false when the address is refused.
bool CheckAndCompleteAddress(Toolkit& toolkit) {
  if (FindText(Address(toolkit), ".") == -1) {
    toolkit.ShowMessage(texts::kEnterValidDomain);
    return false;
  }
  if (!HoldsScheme(Address(toolkit))) {
    toolkit.ShowMessage(texts::kAddedHttp);
    SetAddress(toolkit, ConcatText({texts::kHttpScheme, Address(toolkit)}));
  }
  int first_dot = FindText(Address(toolkit), ".");
  if (FindText(Address(toolkit), ".", first_dot + 1) == -1) {
    toolkit.ShowMessage(texts::kAddedWww);
    SetAddress(toolkit, AddWww(Address(toolkit)));
  }
  return true;
}

}  // namespace

Text AddWww(const Text& address) {
  if (!IsHttpsAddress(address)) {
    Text rest = ReplaceText(address, texts::kHttpScheme);
    return ConcatText({texts::kHttpScheme, texts::kWwwPrefix, rest});
  }
  Text rest = ReplaceText(ReplaceText(address, texts::kHttpsScheme), texts::kHttpScheme);
  return ConcatText({texts::kHttpsScheme, texts::kWwwPrefix, rest});
}

void StartHandler(Toolkit& toolkit, const FrameActions& actions) {
  if (!CheckAndCompleteAddress(toolkit)) return;
  // Another instance's capture owns the shared browser cache: clearing it would take that
  // capture's pages away, and this capture would read them. Taken after the address checks,
  // so that a refused address leaves no hold behind.
  if (actions.hold_browser_cache && !actions.hold_browser_cache()) {
    toolkit.ShowMessage(texts::kCacheBusy);
    return;
  }
  actions.stop_preview_server();
  SetAddress(toolkit, ToLower(Address(toolkit)));
  // Disabled before the cache is cleared, so Start cannot be pressed again while this run starts.
  toolkit.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, true);
  SetStartCaption(toolkit, texts::kClearingCache);
  actions.clear_browser_cache();
  SetStartCaption(toolkit, texts::kFetching);
  actions.show_capture_window();
  actions.start_capture_run();
}

}  // namespace lanzhou
