// The toolkit contract, windows and properties: loading a table (and refusing a bad one),
// closing, and what each kind of control keeps. Every case runs on both backends.
#include <string>
#include <vector>

#include "runtime/gbk.h"
#include "tests/platform/toolkit/toolkit_contract.h"

namespace lanzhou::testing {
namespace {

using K = ControlKind;
using P = Property;

// Adds nothing to ToolkitContract: each case gets a fresh backend from SetUp, so no window loaded
// in one case is seen by the next.
template <typename Backend>
class ToolkitWindowsTest : public ToolkitContract<Backend> {};
// Each case below runs once for each type in Backends, named by BackendName.
TYPED_TEST_SUITE(ToolkitWindowsTest, Backends, BackendName);

// The handler's two flags show that LoadWindow raises kCreated on the UI thread once the rows are
// built, and that it does so before LoadWindow returns.
TYPED_TEST(ToolkitWindowsTest, LoadingBuildsEveryRowAndRaisesCreatedOnTheUiThread) {
  Toolkit& tk = this->tk();
  bool created_on_ui_thread = false;
  bool controls_there = false;
  // Bound before the window exists: handlers are kept by name.
  tk.Bind("w", kWindowItself, Event::kCreated, [&](const EventArgs&) {
    created_on_ui_thread = tk.IsUiThread();
    controls_there = tk.HasControl("w", "bar");
  });
  EXPECT_FALSE(tk.IsLoaded("w"));
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  EXPECT_TRUE(created_on_ui_thread);
  EXPECT_TRUE(controls_there);
  EXPECT_TRUE(tk.IsLoaded("w"));
  // SampleWindow() builds the same table each time, so its rows name exactly the controls that
  // were loaded.
  for (const ControlLayout& row : SampleWindow().controls) {
    EXPECT_TRUE(tk.HasControl("w", row.name)) << row.name;
  }
  // The empty name kWindowItself stands for the window, so HasControl is true for it. Unknown
  // controls and windows give false here, where GetText or Click on them would be the runtime
  // error.
  EXPECT_TRUE(tk.HasControl("w", kWindowItself));
  EXPECT_FALSE(tk.HasControl("w", "missing"));
  EXPECT_FALSE(tk.HasControl("other", "box"));
  // Only one of the two backends runs its tests on the UI thread; its kTestThreadIsUiThread says
  // which.
  EXPECT_EQ(tk.IsUiThread(), TypeParam::kTestThreadIsUiThread);
}

// A refused second load raises no second kCreated and leaves the loaded window's changed text as
// it was. A different name still loads.
TYPED_TEST(ToolkitWindowsTest, AWindowOfALoadedNameIsNotLoadedTwice) {
  Toolkit& tk = this->tk();
  int created = 0;
  tk.Bind("w", kWindowItself, Event::kCreated, [&](const EventArgs&) { ++created; });
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  tk.SetText("w", "box", P::kText, "kept");
  EXPECT_FALSE(tk.LoadWindow(SampleWindow()));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(tk.GetText("w", "box", P::kText), "kept") << "the loaded window stays as it was";
  ASSERT_TRUE(tk.LoadWindow(SampleWindow("second")));
  EXPECT_TRUE(tk.IsLoaded("second"));
}

// A parent must be an earlier row that holds children (a group box or a shape box), so that
// every backend can build the table top-down.
TYPED_TEST(ToolkitWindowsTest, BadTablesAreRefusedAndLoadNothing) {
  // Each case adds one row to a fresh SampleWindow, so that row alone makes the table bad.
  struct Case {
    const char* why;
    ControlLayout row;
  };
  // A row of kind kWindow: the window is never one of its own rows.
  ControlLayout itself = ControlRow("itself", K::kWindow, "", 0, 0, 1, 1);
  const Case cases[] = {
      {"a name used twice", ControlRow("a", K::kLabel, "", 0, 0, 1, 1, "x")},
      {"an empty name", ControlRow("", K::kLabel, "", 0, 0, 1, 1, "x")},
      {"a parent that is no row", ControlRow("x", K::kLabel, "nowhere", 0, 0, 1, 1, "x")},
      {"a parent that is a button", ControlRow("x", K::kLabel, "button", 0, 0, 1, 1, "x")},
      {"a parent that is an edit box", ControlRow("x", K::kLabel, "box", 0, 0, 1, 1, "x")},
      {"a row of the window itself", itself},
  };
  // Each refused load must leave "w" unloaded. Otherwise the next iteration's refusal could come
  // from the name being taken rather than from its bad row.
  for (const Case& c : cases) {
    WindowLayout w = SampleWindow();
    w.controls.push_back(c.row);
    EXPECT_FALSE(this->tk().LoadWindow(w)) << c.why;
    EXPECT_FALSE(this->tk().IsLoaded("w")) << c.why;
  }
  WindowLayout later = SampleWindow();
  // Inserted first, "early" comes before its parent "panel", so a top-down build would meet the
  // parent only later.
  later.controls.insert(later.controls.begin(),
                        ControlRow("early", K::kLabel, "panel", 0, 0, 1, 1, "x"));
  EXPECT_FALSE(this->tk().LoadWindow(later)) << "a parent that comes later";
  WindowLayout nested = SampleWindow();
  // Two levels of nesting: "inner" sits in "group" and "deep" sits in "inner". Both parents are
  // earlier rows that hold children.
  nested.controls.push_back(ControlRow("inner", K::kShapeBox, "group", 0, 0, 20, 20));
  nested.controls.push_back(ControlRow("deep", K::kButton, "inner", 0, 0, 10, 10, "d"));
  EXPECT_TRUE(this->tk().LoadWindow(nested)) << "a shape box in a group box holds a button";
}

// A close by the program raises no kCloseRequested, unlike Esc in the events suite. It raises only
// kWillBeDestroyed, while the box can still be read.
TYPED_TEST(ToolkitWindowsTest, CloseWindowRaisesWillBeDestroyedOnlyWhileTheControlsAreThere) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<std::string> events;
  tk.Bind("w", kWindowItself, Event::kCloseRequested,
          [&](const EventArgs&) { events.push_back("close requested"); });
  tk.Bind("w", kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    events.push_back("will be destroyed: " + tk.GetText("w", "box", P::kText));
    tk.CloseWindow("w");  // a second close from the handler: the window closes once
  });
  tk.CloseWindow("w");
  EXPECT_EQ(events, std::vector<std::string>{"will be destroyed: start"});
  EXPECT_FALSE(tk.IsLoaded("w"));
  EXPECT_FALSE(tk.HasControl("w", "box"));
  // CloseWindow is the one call shown here that ignores an unloaded name, where the others end the
  // process.
  tk.CloseWindow("w");  // not loaded: nothing happens
  EXPECT_EQ(events.size(), 1u);
  // Reloading starts again from the table: the box reads "start".
  ASSERT_TRUE(tk.LoadWindow(SampleWindow())) << "the name is free again";
  EXPECT_EQ(tk.GetText("w", "box", P::kText), "start");
}

// Texts: what the table gives, then what is set. A browser's title and status text are the
// engine's: empty without one.
TYPED_TEST(ToolkitWindowsTest, TextsStartFromTheTableAndKeepWhatIsSet) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  // initial is the value that SampleWindow's table gives the property.
  struct Case {
    const char* control;
    Property property;
    Text initial;
  };
  // The control "" is the window itself, whose caption comes from the table as "title".
  const Case cases[] = {{"", P::kCaption, "title"},         {"label", P::kCaption, "label text"},
                        {"button", P::kCaption, "push"},    {"a", P::kCaption, "A"},
                        {"check", P::kCaption, "C"},        {"group", P::kCaption, "g"},
                        {"line", P::kText, "one line"},     {"box", P::kText, "start"},
                        {"web", P::kAddress, "about:blank"}};
  // Non-ASCII bytes from GbkFromUtf8 check that a set text reads back byte for byte.
  const Text changed = GbkFromUtf8("新的 text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(tk.GetText("w", c.control, c.property), c.initial);
    tk.SetText("w", c.control, c.property, changed);
    EXPECT_EQ(tk.GetText("w", c.control, c.property), changed);
  }
  // Nothing here sets the title or status text, and setting them is a programming error in the
  // misuse table, so both stay empty.
  EXPECT_EQ(tk.GetText("w", "web", P::kTitle), "");
  EXPECT_EQ(tk.GetText("w", "web", P::kStatusText), "");
}

TYPED_TEST(ToolkitWindowsTest, AppendTextAddsAtTheEndOfWhatIsThere) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  // Appends join what is there: "start" is followed by "\r\nmore" and then the converted text.
  tk.AppendText("w", "box", "\r\nmore");
  tk.AppendText("w", "box", GbkFromUtf8(" 和更多"));
  EXPECT_EQ(tk.GetText("w", "box", P::kText), "start\r\nmore" + GbkFromUtf8(" 和更多"));
  // After the text is set to empty, an append starts from that empty text, giving just "x".
  tk.SetText("w", "box", P::kText, "");
  tk.AppendText("w", "box", "x");
  EXPECT_EQ(tk.GetText("w", "box", P::kText), "x");
}

TYPED_TEST(ToolkitWindowsTest, FlagsStartFromTheTableAndKeepWhatIsSet) {
  Toolkit& tk = this->tk();
  WindowLayout w = SampleWindow();
  // An extra row with visible false and disabled true shows that both flags come from the table
  // and not from a default.
  w.controls.push_back(ControlRow("hidden", K::kButton, "", 0, 0, 10, 10, "h"));
  w.controls.back().visible = false;
  w.controls.back().disabled = true;
  ASSERT_TRUE(tk.LoadWindow(w));
  EXPECT_FALSE(tk.GetFlag("w", "hidden", P::kVisible));
  EXPECT_TRUE(tk.GetFlag("w", "hidden", P::kDisabled));
  // Every control in the list starts enabled and visible per the table, and each flag reads back
  // what was set, both ways.
  for (const char* control :
       {"", "group", "a", "check", "panel", "line", "label", "button", "web", "bar"}) {
    SCOPED_TRACE(control);
    EXPECT_FALSE(tk.GetFlag("w", control, P::kDisabled));
    tk.SetFlag("w", control, P::kDisabled, true);
    EXPECT_TRUE(tk.GetFlag("w", control, P::kDisabled));
    tk.SetFlag("w", control, P::kDisabled, false);
    EXPECT_FALSE(tk.GetFlag("w", control, P::kDisabled));
    if (*control == '\0') continue;  // the window's own visibility is not a control's
    EXPECT_TRUE(tk.GetFlag("w", control, P::kVisible));
    tk.SetFlag("w", control, P::kVisible, false);
    EXPECT_FALSE(tk.GetFlag("w", control, P::kVisible));
    tk.SetFlag("w", control, P::kVisible, true);
    EXPECT_TRUE(tk.GetFlag("w", control, P::kVisible));
  }
  // "check" starts ticked, as SampleWindow's table says.
  EXPECT_TRUE(tk.GetFlag("w", "check", P::kSelected));
  tk.SetFlag("w", "check", P::kSelected, false);
  EXPECT_FALSE(tk.GetFlag("w", "check", P::kSelected));
}

// Radio buttons that share a parent form one group: selecting one deselects its partners
// only; a group may be left with none selected.
TYPED_TEST(ToolkitWindowsTest, SelectingARadioButtonDeselectsItsPartnersOnly) {
  // "a" and "b" share the parent "group", and "c" sits in "panel", so only "a" is b's partner.
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  EXPECT_TRUE(tk.GetFlag("w", "a", P::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "b", P::kSelected));
  tk.SetFlag("w", "b", P::kSelected, true);
  EXPECT_FALSE(tk.GetFlag("w", "a", P::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "b", P::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "check", P::kSelected)) << "a check box is no partner";
  EXPECT_TRUE(tk.GetFlag("w", "c", P::kSelected)) << "another parent, another group";
  // Deselecting "b" selects nothing in its place: the group is left with no selection.
  tk.SetFlag("w", "b", P::kSelected, false);
  EXPECT_FALSE(tk.GetFlag("w", "a", P::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "b", P::kSelected));
}

// Places are in the parent's client area, as the table gives them; a window's size is its
// outer size.
TYPED_TEST(ToolkitWindowsTest, PlacesStartFromTheTableAndKeepWhatIsSet) {
  Toolkit& tk = this->tk();
  WindowLayout w = SampleWindow();
  ASSERT_TRUE(tk.LoadWindow(w));
  EXPECT_EQ(tk.GetPosition("w", kWindowItself, P::kWidth), 400);
  EXPECT_EQ(tk.GetPosition("w", kWindowItself, P::kHeight), 300);
  // Rows inside "group" or "panel" read their own offsets from the table, relative to their parent
  // and not to the window.
  for (const ControlLayout& row : w.controls) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tk.GetPosition("w", row.name, P::kLeft), row.left);
    EXPECT_EQ(tk.GetPosition("w", row.name, P::kTop), row.top);
    EXPECT_EQ(tk.GetPosition("w", row.name, P::kWidth), row.width);
    EXPECT_EQ(tk.GetPosition("w", row.name, P::kHeight), row.height);
  }
  // One control of each of several kinds, including "a", which sits inside the group box.
  for (const char* control : {"a", "group", "line", "web"}) {
    SCOPED_TRACE(control);
    tk.SetPosition("w", control, P::kLeft, 7);
    tk.SetPosition("w", control, P::kTop, 9);
    tk.SetPosition("w", control, P::kWidth, 31);
    tk.SetPosition("w", control, P::kHeight, 17);
    EXPECT_EQ(tk.GetPosition("w", control, P::kLeft), 7);
    EXPECT_EQ(tk.GetPosition("w", control, P::kTop), 9);
    EXPECT_EQ(tk.GetPosition("w", control, P::kWidth), 31);
    EXPECT_EQ(tk.GetPosition("w", control, P::kHeight), 17);
  }
  // The window's width and height are its outer size; a set size reads back unchanged.
  tk.SetPosition("w", kWindowItself, P::kWidth, 500);
  tk.SetPosition("w", kWindowItself, P::kHeight, 350);
  EXPECT_EQ(tk.GetPosition("w", kWindowItself, P::kWidth), 500);
  EXPECT_EQ(tk.GetPosition("w", kWindowItself, P::kHeight), 350);
}

TYPED_TEST(ToolkitWindowsTest, StatusPanesKeepTheirTexts) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  // Panes are numbered from 0 in the order they were added; reading a pane that does not exist
  // gives "".
  EXPECT_EQ(tk.GetPaneText("w", "bar", 0), "") << "no pane yet";
  tk.AddStatusPane("w", "bar", GbkFromUtf8("状态"), 40);
  // A width of 1000000 is accepted like any other.
  tk.AddStatusPane("w", "bar", GbkFromUtf8("就绪"), 1000000);
  tk.SetPaneText("w", "bar", 1, GbkFromUtf8("正在打开 http://www.example.com/"));
  tk.SetPaneText("w", "bar", 2, "nowhere");  // no such pane: ignored
  // A negative index is ignored like one past the end, and reading it gives "".
  tk.SetPaneText("w", "bar", -1, "nowhere");
  EXPECT_EQ(tk.GetPaneText("w", "bar", 0), GbkFromUtf8("状态"));
  EXPECT_EQ(tk.GetPaneText("w", "bar", 1), GbkFromUtf8("正在打开 http://www.example.com/"));
  EXPECT_EQ(tk.GetPaneText("w", "bar", 2), "");
  EXPECT_EQ(tk.GetPaneText("w", "bar", -1), "");
}

TYPED_TEST(ToolkitWindowsTest, TheClipboardHoldsWhatIsPutThere) {
  Toolkit& tk = this->tk();
  // The empty Text is included, so clearing the clipboard is also checked to return true and read
  // back as empty.
  for (const Text& text : {GbkFromUtf8("开始保存 http://www.example.com/\r\n已保存 index.htm\r\n"),
                           Text("plain ascii"), Text()}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(tk.SetClipboardText(text));
    // The check reads through the backend's ClipboardText, since the toolkit shown here only sets
    // the clipboard.
    EXPECT_EQ(this->backend().ClipboardText(), text);
  }
}

}  // namespace
}  // namespace lanzhou::testing
