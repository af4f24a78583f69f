/*
 * Tests the main window's button handlers by loading the real layout into a headless toolkit,
 * binding the handlers and clicking buttons. The fixture's folder action counts its calls and
 * records whether Start was already enabled when it ran, which reveals the order of the handler's
 * steps. FinishRun puts the window into the state a finished capture run leaves, so each test
 * starts from there. A test that sets a further action calls BindMainWindowHandlers again after
 * setting it.
 */
#include "frame/main_window_handlers.h"

#include <gtest/gtest.h>

#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace mw = main_window;

class MainWindowHandlersTest : public ::testing::Test {
 protected:
  // ASSERT inside SetUp ends the test before any click if the layout fails to load, so no test
  // runs against a missing window.
  void SetUp() override {
    ASSERT_TRUE(tk_.LoadWindow(MainWindowLayout()));
    actions_.open_site_folder = [this] {
      ++folders_opened_;
      // Reads Start's disabled flag at the moment the action runs, not after the click returns;
      // OpenFolderEnablesStartFirstAndKeepsItsCaption relies on this to show that Start is turned
      // on before the folder opens.
      start_enabled_when_opened_ = !tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled);
    };
    BindMainWindowHandlers(tk_, actions_);
  }

  void Click(std::string_view button) { tk_.Click(mw::kName, button); }

  // The window as a finished capture run leaves it.
  void FinishRun(const Text& log) {
    // Start is off with the done caption, Open-folder is on and the log panel is shown holding the
    // run's log.
    tk_.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, true);
    tk_.SetText(mw::kName, mw::kStartButton, Property::kCaption, texts::kRunDone);
    tk_.SetFlag(mw::kName, mw::kOpenFolderButton, Property::kDisabled, false);
    tk_.SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
    tk_.AppendText(mw::kName, mw::kLogBox, log);
  }

  HeadlessToolkit tk_;
  FrameActions actions_;
  int folders_opened_ = 0;
  bool start_enabled_when_opened_ = false;
};

// After a run, one click calls the folder action once, with Start already enabled at that moment,
// and Start keeps the done caption rather than going back to its load caption.
TEST_F(MainWindowHandlersTest, OpenFolderEnablesStartFirstAndKeepsItsCaption) {
  FinishRun("log\r\n");
  Click(mw::kOpenFolderButton);
  EXPECT_EQ(folders_opened_, 1);
  EXPECT_TRUE(start_enabled_when_opened_);
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kRunDone);
}

// While a capture run works, Open-folder opens the folder but leaves Start off: a second run
// would fill the same folders under the first. Once the run has ended it turns Start on.
TEST_F(MainWindowHandlersTest, OpenFolderLeavesStartOffWhileARunWorks) {
  // The lambda holds `working` by reference, so setting it to false below changes what the handler
  // sees on the next click without binding again.
  bool working = true;
  actions_.capture_working = [&] { return working; };
  BindMainWindowHandlers(tk_, actions_);
  FinishRun("log\r\n");
  Click(mw::kOpenFolderButton);
  EXPECT_EQ(folders_opened_, 1);
  EXPECT_TRUE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
  working = false;
  Click(mw::kOpenFolderButton);
  EXPECT_EQ(folders_opened_, 2);
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
}

// At load Open-folder is disabled (see InitialStates), so the click must never reach the action.
TEST_F(MainWindowHandlersTest, OpenFolderDoesNothingWhileDisabled) {
  Click(mw::kOpenFolderButton);
  EXPECT_EQ(folders_opened_, 0);
}

TEST_F(MainWindowHandlersTest, CopyLogPutsTheWholeLogOnTheClipboardAndKeepsIt) {
  // The log holds non-ASCII GBK bytes and CRLF line ends; the clipboard must receive exactly these
  // bytes.
  const Text log = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8:http://a/\r\nline two\r\n";  // GBK
  // A different clipboard text is set first, so a handler that left the clipboard untouched would
  // fail.
  tk_.SetClipboardText("something else");
  FinishRun(log);
  Click(mw::kCopyLogButton);
  EXPECT_EQ(tk_.Clipboard(), log);
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kLogBox, Property::kText), log);
}

// With nothing in the log box, the copy still replaces the old clipboard text with an empty one
// instead of leaving it.
TEST_F(MainWindowHandlersTest, CopyWithAnEmptyLogPutsAnEmptyText) {
  tk_.SetClipboardText("something else");
  tk_.SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
  Click(mw::kCopyLogButton);
  EXPECT_EQ(tk_.Clipboard(), "");
}

TEST_F(MainWindowHandlersTest, CloseLogHidesThePanelAndEmptiesTheLog) {
  FinishRun("one\r\ntwo\r\n");
  Click(mw::kCloseLogButton);
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kLogBox, Property::kText), "");
  // The next run's lines start an empty log.
  tk_.AppendText(mw::kName, mw::kLogBox, "next\r\n");
  EXPECT_EQ(tk_.GetText(mw::kName, mw::kLogBox, Property::kText), "next\r\n");
  EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
}

}  // namespace
}  // namespace lanzhou
