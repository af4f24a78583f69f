/*
 * Checks the main window layout and MainWindowCapture, the object a capture run uses to read its
 * options and set the run controls. One layout test checks structure: unique names, parents listed
 * before children, and each control inside its parent except the browser. Another loads the layout
 * into a headless toolkit and reads the flags and texts the program relies on at load. The capture
 * tests go through the toolkit, so every getter reflects the window at the time of the call; the
 * death test shows that a log line for a window that was never loaded ends the process.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame/main_window_capture.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace mw = main_window;

TEST(MainWindowLayoutTest, ParentsComeFirstAndControlsLieInTheirParents) {
  WindowLayout w = MainWindowLayout();
  EXPECT_EQ(w.caption, texts::kAppTitle);
  EXPECT_EQ(w.width, 382);
  EXPECT_EQ(w.height, 349);
  EXPECT_FALSE(w.resizable);
  std::set<std::string> seen;
  for (const ControlLayout& c : w.controls) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(seen.insert(c.name).second) << "duplicate name";
    // The lookup is expected to give null for an empty parent name, in which case the bounds below
    // are the window's own.
    const ControlLayout* parent = FindControlLayout(w, c.parent);
    // A name is added to `seen` only after its own checks, so a parent must appear earlier in the
    // list than its child.
    EXPECT_TRUE(c.parent.empty() || seen.count(c.parent)) << "parent after child";
    int right = parent ? parent->width : w.width;
    int bottom = parent ? parent->height : w.height;
    // Coordinates are relative to the parent: a control with left 8 and width 100 inside a parent
    // 120 wide ends at 108, which is within the bound.
    bool inside = c.left + c.width <= right && c.top + c.height <= bottom;
    // Exactly the browser must overflow; any other overflowing control fails, and so does a
    // browser that fits.
    EXPECT_EQ(inside, c.name != mw::kBrowser) << "only the browser lies outside";
  }
  // With duplicates already flagged above, the set size counts 21 distinct control names.
  EXPECT_EQ(seen.size(), 21u);
}

// The states the rest of the program relies on at load.
TEST(MainWindowLayoutTest, InitialStates) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  struct {
    std::string_view control;
    Property property;
    bool value;
  } flags[] = {
      {mw::kSaveAllRadio, Property::kSelected, true},
      {mw::kSiteHostRadio, Property::kSelected, false},
      {mw::kRewriteCheck, Property::kSelected, true},
      {mw::kStartButton, Property::kDisabled, false},
      {mw::kPreviewButton, Property::kDisabled, true},
      {mw::kOpenFolderButton, Property::kDisabled, true},
      {mw::kLogPanel, Property::kVisible, false},
      {mw::kLogBox, Property::kVisible, true},
  };
  for (const auto& f : flags) {
    EXPECT_EQ(tk.GetFlag(mw::kName, f.control, f.property), f.value) << f.control;
  }
  struct {
    std::string_view control;
    Property property;  // an edit box has a text, the others a caption
    Text text;
  } texts_at_load[] = {
      {mw::kSuffixBox, Property::kText, texts::kDefaultSuffix},
      {mw::kStartButton, Property::kCaption, texts::kStartCaption},
      {mw::kPreviewButton, Property::kCaption, texts::kPreviewCaption},
      {mw::kOpenFolderButton, Property::kCaption, texts::kOpenFolderCaption},
      {mw::kLogBox, Property::kText, ""},
      {mw::kLogGroup, Property::kCaption, texts::kLogGroup},
  };
  for (const auto& t : texts_at_load) {
    EXPECT_EQ(tk.GetText(mw::kName, t.control, t.property), t.text) << t.control;
  }
  Text address = tk.GetText(mw::kName, mw::kAddressBox, Property::kText);
  // rfind with start position 0 matches only at the beginning, so this checks that the address
  // starts with the scheme; the message prints it as UTF-8.
  EXPECT_EQ(address.rfind(texts::kHttpScheme, 0), 0u) << Utf8FromGbk(address);
  // The radio's caption is stored as GBK and converted to UTF-8 before it is compared with the
  // literal.
  EXPECT_EQ(Utf8FromGbk(tk.GetText(mw::kName, mw::kSiteHostRadio, Property::kCaption)), "顶级域名");
}

TEST(MainWindowCaptureTest, TheLogIsAppendedAtTheEndWithoutLineEndsOfItsOwn) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  // The log box is emptied explicitly before appending, so the result depends only on the appends
  // below.
  tk.SetText(mw::kName, mw::kLogBox, Property::kText, {});
  MainWindowCapture capture(tk);
  capture.AppendLog("one\r\n");
  capture.AppendLog("two");
  capture.AppendLog("");
  // AppendLog adds no line end of its own, so "two" stays unterminated, and the empty append
  // changes nothing.
  EXPECT_EQ(tk.GetText(mw::kName, mw::kLogBox, Property::kText), "one\r\ntwo");
}

TEST(MainWindowCaptureDeathTest, ALogLineForAWindowThatIsNotLoadedIsTheRuntimeError) {
  // The threadsafe style starts the test binary again for the child process instead of forking
  // from the current one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a forked child would have no UI thread
  HeadlessToolkit tk;
  MainWindowCapture capture(tk);
  // The process must exit with code 255 and print a message matching the runtime-error pattern.
  EXPECT_EXIT(capture.AppendLog("x"), ::testing::ExitedWithCode(255),
              "运行时出错!.*指定窗口或窗口组件不存在或尚未载入");
}

// After load the getters report the defaults: save all, rewrite links, suffix "htm". Changes made
// through the toolkit after the capture object exists appear on the next call, which shows the
// values are read each time and not cached.
TEST(MainWindowCaptureTest, ReadsTheOptionsAtEachCallAndSetsTheRunControls) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(MainWindowLayout()));
  MainWindowCapture capture(tk);
  EXPECT_TRUE(capture.SaveAll());
  EXPECT_TRUE(capture.RewriteLinks());
  EXPECT_EQ(capture.DefaultSuffix(), "htm");
  tk.SetFlag(mw::kName, mw::kSiteHostRadio, Property::kSelected, true);
  tk.SetFlag(mw::kName, mw::kRewriteCheck, Property::kSelected, false);
  tk.SetText(mw::kName, mw::kSuffixBox, Property::kText, "html");
  tk.SetText(mw::kName, mw::kAddressBox, Property::kText, "http://site/a");
  EXPECT_FALSE(capture.SaveAll());
  EXPECT_FALSE(capture.RewriteLinks());
  EXPECT_EQ(capture.DefaultSuffix(), "html");
  EXPECT_EQ(capture.Address(), "http://site/a");

  capture.SetStartCaption(texts::kRunDone);
  capture.SetStartDisabled(true);
  capture.SetPreviewDisabled(false);
  capture.SetOpenFolderDisabled(false);
  capture.SetLogPanelVisible(true);
  capture.AppendLog("line\r\n");
  EXPECT_EQ(tk.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kRunDone);
  EXPECT_TRUE(tk.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
  EXPECT_FALSE(tk.GetFlag(mw::kName, mw::kPreviewButton, Property::kDisabled));
  EXPECT_FALSE(tk.GetFlag(mw::kName, mw::kOpenFolderButton, Property::kDisabled));
  EXPECT_TRUE(tk.GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
  EXPECT_EQ(tk.GetText(mw::kName, mw::kLogBox, Property::kText), "line\r\n");
}

}  // namespace
}  // namespace lanzhou
