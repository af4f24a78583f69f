/*
 * Exercises HeadlessToolkit, which builds windows from WindowLayout tables, keeps each control's
 * properties, and reads and changes them by window and control name. Handlers bound to an event
 * run when Raise is called, and an observer sees each property change in the order it is applied,
 * even when appends come from several threads. Calls made from other threads are carried out on
 * the UI thread, so handlers, kCreated and message answers run there, and a modal window's handler
 * waits while other calls go on. Addressing an unloaded control exits with code 255, while a
 * property the control's kind lacks kills the process.
 */
#include "platform/toolkit/headless_toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lanzhou {
namespace {

// Radio buttons a and b share the group box as parent and so are partners; a and check start
// selected, as the tests below read them, while b does not.
WindowLayout SmallWindow() {
  WindowLayout w;
  w.name = "w";
  w.caption = "title";
  w.controls = {
      {"group", ControlKind::kGroupBox, "", 0, 0, 100, 50, "g"},
      {"a", ControlKind::kRadioButton, "group", 1, 1, 10, 10, "A", true, false, true},
      {"b", ControlKind::kRadioButton, "group", 12, 1, 10, 10, "B"},
      {"check", ControlKind::kCheckBox, "group", 24, 1, 10, 10, "C", true, false, true},
      {"box", ControlKind::kEditBox, "", 0, 60, 100, 20, "start"},
      {"button", ControlKind::kButton, "", 0, 90, 40, 20, "go"},
  };
  return w;
}

TEST(HeadlessToolkitTest, PropertiesStartFromTheTableAndKeepWhatIsSet) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  EXPECT_TRUE(tk.IsLoaded("w"));
  EXPECT_EQ(tk.GetText("w", kWindowItself, Property::kCaption), "title");
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start");
  EXPECT_TRUE(tk.GetFlag("w", "a", Property::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "button", Property::kDisabled));
  EXPECT_EQ(tk.GetPosition("w", "box", Property::kTop), 60);

  tk.SetText("w", "button", Property::kCaption, "stop");
  tk.SetFlag("w", "button", Property::kDisabled, true);
  tk.SetPosition("w", "box", Property::kLeft, 7);
  // Appended text is kept as given, the \r\n included.
  tk.AppendText("w", "box", "\r\nmore");
  EXPECT_EQ(tk.GetText("w", "button", Property::kCaption), "stop");
  EXPECT_TRUE(tk.GetFlag("w", "button", Property::kDisabled));
  EXPECT_EQ(tk.GetPosition("w", "box", Property::kLeft), 7);
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start\r\nmore");
}

TEST(HeadlessToolkitTest, RefusesBadTables) {
  HeadlessToolkit tk;
  WindowLayout duplicate = SmallWindow();
  // A second copy of control a gives a duplicate name; the orphan names a parent that no table
  // entry has.
  duplicate.controls.push_back(duplicate.controls[1]);
  WindowLayout orphan = SmallWindow();
  orphan.controls.push_back({"x", ControlKind::kLabel, "nowhere", 0, 0, 1, 1, "x"});
  EXPECT_FALSE(tk.LoadWindow(duplicate));
  EXPECT_FALSE(tk.LoadWindow(orphan));
  // Refused tables leave no window behind.
  EXPECT_FALSE(tk.IsLoaded("w"));
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  EXPECT_FALSE(tk.LoadWindow(SmallWindow())) << "a loaded window is not loaded twice";
}

TEST(HeadlessToolkitTest, SelectingARadioButtonDeselectsItsPartnerOnly) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  std::vector<std::string> seen;
  tk.SetObserver(
      [&](const PropertyChange& c) { seen.push_back(c.control + "=" + std::to_string(c.value)); });
  // The observer reports the control that was set first, then its partner; the check box in the
  // same group is no partner and reports nothing.
  tk.SetFlag("w", "b", Property::kSelected, true);
  EXPECT_FALSE(tk.GetFlag("w", "a", Property::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "b", Property::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "check", Property::kSelected)) << "a check box is no partner";
  EXPECT_EQ(seen, (std::vector<std::string>{"b=1", "a=0"}));
  // Deselecting b leaves no radio button selected; a is not picked again.
  tk.SetFlag("w", "b", Property::kSelected, false);
  EXPECT_FALSE(tk.GetFlag("w", "a", Property::kSelected)) << "neither may be selected";
}

TEST(HeadlessToolkitTest, ObserverSeesConcurrentAppendsInTheOrderTheyLand) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  tk.SetText("w", "box", Property::kText, "");
  std::string observed;
  tk.SetObserver([&](const PropertyChange& c) {
    if (c.appended) observed += c.text;
  });
  auto writer = [&](char tag) {
    for (int i = 0; i < 500; ++i) tk.AppendText("w", "box", std::string(1, tag) + "\n");
  };
  std::thread first(writer, 'x');
  std::thread second(writer, 'y');
  first.join();
  second.join();
  std::string text = tk.GetText("w", "box", Property::kText);
  // Two threads each add 500 two-character lines, 2000 characters in all; the observer's copy
  // matching the text shows no append is lost or reported out of the order it landed.
  EXPECT_EQ(text.size(), 2000u);
  EXPECT_EQ(observed, text);
}

TEST(HeadlessToolkitTest, HandlersRunOnRaiseAndMayUseTheToolkit) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  int clicks = 0;
  // The handler calls back into the toolkit, so Raise has to allow toolkit calls while it runs a
  // handler.
  tk.Bind("w", "button", Event::kClicked, [&](const EventArgs&) {
    ++clicks;
    tk.AppendText("w", "box", "!");
  });
  tk.Raise("w", "button", Event::kClicked);
  tk.Raise("w", "box", Event::kClicked);  // nothing bound
  // A disabled control takes no click: the later Raise on button leaves clicks at 1 and the text
  // at one "!".
  tk.SetFlag("w", "button", Property::kDisabled, true);
  tk.Raise("w", "button", Event::kClicked);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start!");
}

// Death tests re-run the test in a fresh process: a forked child would have no UI thread.
class HeadlessToolkitDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HeadlessToolkitDeathTest, AddressingWhatIsNotLoadedIsTheRuntimeError) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  // An unknown control name ends the process with code 255 and the fixed runtime message.
  EXPECT_EXIT(tk.GetText("w", "missing", Property::kText), ::testing::ExitedWithCode(255),
              "指定窗口或窗口组件不存在或尚未载入");
  // Closing drops the window with its controls, so the same kind of call on box now exits as well.
  tk.CloseWindow("w");
  EXPECT_FALSE(tk.HasControl("w", "box"));
  EXPECT_EXIT(tk.SetFlag("w", "box", Property::kVisible, true), ::testing::ExitedWithCode(255),
              "指定窗口或窗口组件不存在或尚未载入");
}

TEST_F(HeadlessToolkitDeathTest, APropertyTheControlsKindLacksIsAProgrammingError) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  struct Case {
    const char* control;
    Property property;
    const char* message;
  };
  const Case cases[] = {
      {"button", Property::kText, "'button' of window 'w' has no property text"},
      {"box", Property::kCaption, "'box' of window 'w' has no property caption"},
      {"group", Property::kSelected, "'group' of window 'w' has no property selected"},
      {"button", Property::kAddress, "'button' of window 'w' has no property address"},
  };
  for (const Case& c : cases) {
    // Any death counts here, unlike the exit code 255 of the runtime error; the message names the
    // control, the window and the property.
    EXPECT_DEATH(tk.GetText("w", c.control, c.property), c.message) << c.control;
  }
  EXPECT_DEATH(tk.SetFlag("w", "group", Property::kSelected, true), "has no property selected");
}

TEST(HeadlessToolkitTest, CallsFromOtherThreadsRunOnTheUiThreadAndHandlersSeeTheirPayload) {
  HeadlessToolkit tk;
  // The test thread is not the UI thread, so the calls below are carried from it to the UI thread.
  EXPECT_FALSE(tk.IsUiThread());
  WindowLayout w = SmallWindow();
  w.controls.push_back({"web", ControlKind::kBrowser, "", 0, 0, 10, 10, "about:blank"});
  bool created_on_ui_thread = false;
  // Bound before the window is loaded, so the handler is already in place when LoadWindow raises
  // kCreated.
  tk.Bind("w", kWindowItself, Event::kCreated,
          [&](const EventArgs&) { created_on_ui_thread = tk.IsUiThread(); });
  ASSERT_TRUE(tk.LoadWindow(w));
  EXPECT_TRUE(created_on_ui_thread) << "kCreated is raised by LoadWindow, on the UI thread";
  tk.Bind("w", "web", Event::kTitleChanged, [&](const EventArgs& args) {
    tk.SetText("w", kWindowItself, Property::kCaption, args.text);
  });
  EventArgs title;
  title.text = "page title";
  // The payload's text reaches the handler, which writes it into the window's caption.
  tk.Raise("w", "web", Event::kTitleChanged, title);
  EXPECT_EQ(tk.GetText("w", kWindowItself, Property::kCaption), "page title");
}

TEST(HeadlessToolkitTest, AClickPressesARadioButtonAndTogglesACheckBox) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  tk.Raise("w", "b", Event::kClicked);
  // check starts selected, so one click unselects it.
  tk.Raise("w", "check", Event::kClicked);
  EXPECT_TRUE(tk.GetFlag("w", "b", Property::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "a", Property::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "check", Property::kSelected));
}

TEST(HeadlessToolkitTest, EscapeClosesAWindowThatSaysSoAfterItsWillBeDestroyedHandler) {
  HeadlessToolkit tk;
  WindowLayout keeps = SmallWindow();
  keeps.name = "keeps";
  // Only this window refuses to close on Escape; SmallWindow's default lets w close.
  keeps.escape_closes = false;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  ASSERT_TRUE(tk.LoadWindow(keeps));
  std::vector<std::string> events;
  tk.Bind("w", kWindowItself, Event::kCloseRequested,
          [&](const EventArgs&) { events.push_back("close requested"); });
  tk.Bind("w", kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    events.push_back("will be destroyed: " + tk.GetText("w", "box", Property::kText));
  });
  EventArgs esc;
  esc.key = kKeyEscape;
  tk.Raise("keeps", kWindowItself, Event::kKeyPressed, esc);
  tk.Raise("w", kWindowItself, Event::kKeyPressed, esc);
  EXPECT_TRUE(tk.IsLoaded("keeps"));
  EXPECT_FALSE(tk.IsLoaded("w"));
  // kCloseRequested comes before kWillBeDestroyed, and the controls can still be read in the
  // latter.
  EXPECT_EQ(events, (std::vector<std::string>{"close requested", "will be destroyed: start"}));
}

// A modal window: the handler that shows it waits until it is closed, the window beneath takes
// no clicks meanwhile, and another thread's calls are served all the while.
TEST(HeadlessToolkitTest, AModalWindowHoldsItsHandlerAndDisablesTheWindowBeneath) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  WindowLayout dialog = SmallWindow();
  dialog.name = "dialog";
  std::vector<std::string> steps;
  tk.Bind("w", "button", Event::kClicked, [&](const EventArgs&) {
    steps.push_back("shown");
    // Returns true only after the test thread's CloseWindow below, so the next step sees the text
    // appended meanwhile.
    EXPECT_TRUE(tk.ShowWindowModal(dialog));
    steps.push_back("closed: " + tk.GetText("w", "box", Property::kText));
  });
  int beneath_clicks = 0;
  tk.Bind("w", "check", Event::kClicked, [&](const EventArgs&) { ++beneath_clicks; });
  // The click runs on its own thread because its handler waits inside ShowWindowModal.
  std::thread user([&] { tk.Raise("w", "button", Event::kClicked); });
  // The test thread plays the rest of the program: it waits until the dialog is up, works
  // on the windows while the handler waits, then closes the dialog.
  while (!tk.IsLoaded("dialog")) std::this_thread::yield();
  tk.Raise("w", "check", Event::kClicked);
  // Served while the handler still waits, which the closed: step then shows in the box text.
  tk.AppendText("w", "box", " typed meanwhile");
  tk.CloseWindow("dialog");
  user.join();
  EXPECT_EQ(beneath_clicks, 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"shown", "closed: start typed meanwhile"}));
  tk.Raise("w", "check", Event::kClicked);
  EXPECT_EQ(beneath_clicks, 1) << "clicks reach the window again once the dialog is gone";
}

TEST(HeadlessToolkitTest, MessagesAreAnsweredOnTheUiThreadAndTheClipboardKeepsItsText) {
  HeadlessToolkit tk;
  bool answered_on_ui_thread = false;
  // Each ShowMessage is answered through this callback, on the UI thread.
  tk.SetMessageAnswerer([&](const Text&) { answered_on_ui_thread = tk.IsUiThread(); });
  tk.ShowMessage("one");
  tk.ShowMessage("two");
  EXPECT_TRUE(answered_on_ui_thread);
  EXPECT_EQ(tk.Messages(), (std::vector<Text>{"one", "two"}));
  EXPECT_TRUE(tk.SetClipboardText("log"));
  EXPECT_EQ(tk.Clipboard(), "log");
}

TEST(HeadlessToolkitTest, StatusPanesKeepTheirTexts) {
  HeadlessToolkit tk;
  WindowLayout w = SmallWindow();
  w.controls.push_back({"bar", ControlKind::kStatusBar, "", 0, 100, 100, 24});
  ASSERT_TRUE(tk.LoadWindow(w));
  tk.AddStatusPane("w", "bar", "state", 40);
  // Panes are numbered from 0 in the order added, so this is pane 1; a width of a million is
  // accepted.
  tk.AddStatusPane("w", "bar", "ready", 1000000);
  tk.SetPaneText("w", "bar", 1, "loading");
  EXPECT_EQ(tk.GetPaneText("w", "bar", 0), "state");
  EXPECT_EQ(tk.GetPaneText("w", "bar", 1), "loading");
  EXPECT_EQ(tk.GetPaneText("w", "bar", 2), "") << "a pane that does not exist reads empty";
}

TEST(HeadlessToolkitTest, RunUntilNoWindowReturnsWhenTheLastWindowCloses) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  std::thread closer([&] { tk.CloseWindow("w"); });
  // Blocks until the closer thread closes the last window.
  tk.RunUntilNoWindow();
  closer.join();
  EXPECT_FALSE(tk.IsLoaded("w"));
}

}  // namespace
}  // namespace lanzhou
