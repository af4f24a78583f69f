// The toolkit contract, events: Raise runs the bound handler only, with its payload; Click
// and PressKey do what a user's click and key do; a modal window holds its caller and keeps
// clicks from the windows beneath. Every case runs on both backends.
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/toolkit/toolkit_contract.h"

namespace lanzhou::testing {
namespace {

using P = Property;

template <typename Backend>
class ToolkitEventsTest : public ToolkitContract<Backend> {};
TYPED_TEST_SUITE(ToolkitEventsTest, Backends, BackendName);

TYPED_TEST(ToolkitEventsTest, RaiseHandsTheHandlerItsPayloadOnTheUiThread) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<EventArgs> seen;
  bool on_ui_thread = true;
  auto record = [&](const EventArgs& args) {
    on_ui_thread = on_ui_thread && tk.IsUiThread();
    seen.push_back(args);
  };
  tk.Bind("w", "web", Event::kTitleChanged, record);
  tk.Bind("w", kWindowItself, Event::kPositionChanged, record);
  tk.Bind("w", kWindowItself, Event::kKeyPressed, record);
  EventArgs title;
  title.text = "page title";
  tk.Raise("w", "web", Event::kTitleChanged, title);
  EventArgs place;
  place.left = 1;
  place.top = 2;
  place.width = 3;
  place.height = 4;
  tk.Raise("w", kWindowItself, Event::kPositionChanged, place);
  EventArgs key;
  key.key = 'A';
  tk.Raise("w", kWindowItself, Event::kKeyPressed, key);
  tk.Raise("w", "web", Event::kStatusTextChanged, title);  // nothing bound: nothing runs
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(on_ui_thread);
  EXPECT_EQ(seen[0].text, "page title");
  EXPECT_EQ(seen[1].left + seen[1].top * 10 + seen[1].width * 100 + seen[1].height * 1000, 4321);
  EXPECT_EQ(seen[2].key, 'A');
  EXPECT_EQ(tk.GetText("w", "web", P::kTitle), "") << "raising an event changes no property";
}

// Raise is how program code raises an event: the handler runs, and nothing else happens.
TYPED_TEST(ToolkitEventsTest, RaiseRunsTheHandlerOnlyEvenForADisabledControl) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  int clicks = 0;
  tk.Bind("w", "check", Event::kClicked, [&](const EventArgs&) { ++clicks; });
  tk.Raise("w", "check", Event::kClicked);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(tk.GetFlag("w", "check", P::kSelected)) << "a raised click toggles nothing";
  tk.SetFlag("w", "check", P::kDisabled, true);
  tk.Raise("w", "check", Event::kClicked);
  EXPECT_EQ(clicks, 2);
  std::vector<std::string> closing;
  tk.Bind("w", kWindowItself, Event::kCloseRequested,
          [&](const EventArgs&) { closing.push_back("requested"); });
  EventArgs esc;
  esc.key = kKeyEscape;
  tk.Raise("w", kWindowItself, Event::kKeyPressed, esc);
  EXPECT_TRUE(tk.IsLoaded("w")) << "a raised Esc closes nothing";
  EXPECT_TRUE(closing.empty());
  // Handlers are kept by name: a control that does not exist may have one.
  int ghost = 0;
  tk.Bind("w", "ghost", Event::kClicked, [&](const EventArgs&) { ++ghost; });
  tk.Raise("w", "ghost", Event::kClicked);
  EXPECT_EQ(ghost, 1);
}

TYPED_TEST(ToolkitEventsTest, BindReplacesAndAHandlerMayRebindItselfAndUseTheToolkit) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<std::string> runs;
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) { runs.push_back("replaced"); });
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) {
    runs.push_back("first");
    tk.AppendText("w", "box", "!");
    tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) { runs.push_back("second"); });
  });
  tk.Raise("w", "go", Event::kClicked);
  tk.Raise("w", "go", Event::kClicked);
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(tk.GetText("w", "box", P::kText), "start!");
}

// A check box drawn as a push button (a toggle button) keeps its caption and its state as any
// check box: each click presses or releases it before the handler runs, and the program can
// release it.
TYPED_TEST(ToolkitEventsTest, APushLikeCheckBoxTogglesAsACheckBoxDoes) {
  Toolkit& tk = this->tk();
  WindowLayout w = SampleWindow();
  ControlLayout toggle = ControlRow("toggle", ControlKind::kCheckBox, "", 220, 130, 80, 24, "T");
  toggle.push_like = true;
  w.controls.push_back(toggle);
  ASSERT_TRUE(tk.LoadWindow(w));
  EXPECT_EQ(tk.GetText("w", "toggle", P::kCaption), "T");
  EXPECT_FALSE(tk.GetFlag("w", "toggle", P::kSelected));
  std::vector<bool> seen;
  tk.Bind("w", "toggle", Event::kClicked,
          [&](const EventArgs&) { seen.push_back(tk.GetFlag("w", "toggle", P::kSelected)); });
  tk.Click("w", "toggle");
  tk.Click("w", "toggle");
  tk.Click("w", "toggle");
  tk.SetFlag("w", "toggle", P::kSelected, false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(tk.GetFlag("w", "toggle", P::kSelected));
}

// A user's click: ignored on a disabled control or window; a check box toggles and a radio
// button is selected before the handler runs.
TYPED_TEST(ToolkitEventsTest, AClickTogglesAndSelectsThenRaisesClickedUnlessDisabled) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<std::string> clicks;
  for (const char* control : {"button", "a", "b", "check"}) {
    tk.Bind("w", control, Event::kClicked, [&, control](const EventArgs&) {
      std::string name = control;
      if (name != "button") name += tk.GetFlag("w", control, P::kSelected) ? "=1" : "=0";
      clicks.push_back(name);
    });
  }
  tk.Click("w", "button");
  tk.Click("w", "check");
  tk.Click("w", "check");
  tk.Click("w", "b");
  tk.Click("w", "b");  // selected already: stays selected
  EXPECT_EQ(clicks, (std::vector<std::string>{"button", "check=0", "check=1", "b=1", "b=1"}));
  EXPECT_FALSE(tk.GetFlag("w", "a", P::kSelected)) << "its partner was released, unclicked";
  EXPECT_TRUE(tk.GetFlag("w", "c", P::kSelected));

  clicks.clear();
  tk.SetFlag("w", "button", P::kDisabled, true);
  tk.Click("w", "button");
  tk.SetFlag("w", "group", P::kDisabled, true);
  tk.Click("w", "check");  // its group box is disabled
  tk.SetFlag("w", "group", P::kDisabled, false);
  tk.SetFlag("w", kWindowItself, P::kDisabled, true);
  tk.Click("w", "a");
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(tk.GetFlag("w", "check", P::kSelected)) << "a click that is ignored toggles nothing";
  EXPECT_FALSE(tk.GetFlag("w", "a", P::kSelected));
  tk.SetFlag("w", kWindowItself, P::kDisabled, false);
  tk.Click("w", "a");
  EXPECT_EQ(clicks, std::vector<std::string>{"a=1"});
}

// A user's key: kKeyPressed; Esc then closes a window whose table says so, its close request
// first.
TYPED_TEST(ToolkitEventsTest, EscClosesAWindowThatSaysSoAfterItsCloseRequest) {
  Toolkit& tk = this->tk();
  WindowLayout keeps = SampleWindow("keeps");
  keeps.escape_closes = false;
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  ASSERT_TRUE(tk.LoadWindow(keeps));
  std::vector<std::string> events;
  for (const char* window : {"w", "keeps"}) {
    tk.Bind(window, kWindowItself, Event::kKeyPressed, [&, window](const EventArgs& args) {
      events.push_back(std::string(window) + " key " + std::to_string(args.key));
    });
    tk.Bind(window, kWindowItself, Event::kCloseRequested,
            [&, window](const EventArgs&) { events.push_back(std::string(window) + " close"); });
    tk.Bind(window, kWindowItself, Event::kWillBeDestroyed, [&, window](const EventArgs&) {
      events.push_back(std::string(window) + " destroyed, box " +
                       (tk.HasControl(window, "box") ? "there" : "gone"));
    });
  }
  tk.PressKey("w", 'A');
  tk.PressKey("keeps", kKeyEscape);
  EXPECT_TRUE(tk.IsLoaded("w")) << "only Esc closes";
  EXPECT_TRUE(tk.IsLoaded("keeps")) << "a window whose table says not to stays";
  tk.PressKey("w", kKeyEscape);
  EXPECT_FALSE(tk.IsLoaded("w"));
  EXPECT_EQ(events, (std::vector<std::string>{"w key 65", "keeps key 27", "w key 27", "w close",
                                              "w destroyed, box there"}));
}

// ShowWindowModal returns once the window has closed; meanwhile the windows beneath take no
// clicks and no keys, and other threads' calls are served.
TYPED_TEST(ToolkitEventsTest, AModalWindowHoldsItsCallerAndKeepsInputFromTheWindowsBeneath) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<std::string> steps;
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) {
    steps.push_back("shown");
    EXPECT_TRUE(tk.ShowWindowModal(SampleWindow("dialog")));
    steps.push_back("closed: " + tk.GetText("w", "box", P::kText));
  });
  int beneath = 0;
  tk.Bind("w", "button", Event::kClicked, [&](const EventArgs&) { ++beneath; });
  tk.Bind("w", kWindowItself, Event::kKeyPressed, [&](const EventArgs&) { ++beneath; });
  bool beneath_disabled = false;
  bool dialog_disabled = true;
  std::thread worker;
  tk.Bind("dialog", kWindowItself, Event::kCreated, [&](const EventArgs&) {
    beneath_disabled = tk.GetFlag("w", kWindowItself, P::kDisabled);
    dialog_disabled = tk.GetFlag("dialog", kWindowItself, P::kDisabled);
    tk.Click("w", "button");
    tk.PressKey("w", kKeyEscape);
    // Another thread works on the windows while the modal window is shown, then closes it.
    worker = std::thread([&] {
      tk.AppendText("w", "box", " typed meanwhile");
      tk.CloseWindow("dialog");
    });
  });
  tk.Click("w", "go");
  worker.join();
  EXPECT_EQ(steps, (std::vector<std::string>{"shown", "closed: start typed meanwhile"}));
  EXPECT_TRUE(beneath_disabled);
  EXPECT_FALSE(dialog_disabled);
  EXPECT_EQ(beneath, 0);
  EXPECT_TRUE(tk.IsLoaded("w"));
  EXPECT_FALSE(tk.GetFlag("w", kWindowItself, P::kDisabled));
  tk.Click("w", "button");
  EXPECT_EQ(beneath, 1) << "clicks reach the window again once the modal one is gone";
  EXPECT_FALSE(tk.ShowWindowModal(SampleWindow())) << "a loaded name is not shown again";
}

}  // namespace
}  // namespace lanzhou::testing
