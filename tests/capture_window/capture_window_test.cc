/*
 * Checks the capture window in two layers. First it checks the plain data: the layout table read
 * through CaptureWindowLayout and FindControlLayout, and the places BrowserPlaceFor and
 * StatusBarPlaceFor compute for an outer size. Then it checks the bound behaviour on the headless
 * toolkit. The fixture always loads the main window first, because the handlers read the start
 * address from that window's address box. Each load follows the same order: set the box text, bind
 * the handlers, load the layout. Events are then raised on the browser or the window itself, and
 * panes, caption and positions are read back.
 */
#include "capture_window/capture_window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture_window/capture_window_layout.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace cw = capture_window;
namespace mw = main_window;

// Names the window and control whose text the handlers read as the start address; it is built from
// the main window's constants so it matches the layout loaded in SetUp.
const AddressSource kAddressBox{std::string(mw::kName), std::string(mw::kAddressBox)};

TEST(CaptureWindowLayoutTest, WindowSettings) {
  WindowLayout w = CaptureWindowLayout();
  EXPECT_EQ(w.name, cw::kName);
  EXPECT_EQ(w.caption, "") << "no caption at load";
  EXPECT_EQ(w.width, 1000);
  EXPECT_EQ(w.height, 700);
  EXPECT_FALSE(w.resizable) << "fixed border";
  EXPECT_TRUE(w.maximize_box);
  EXPECT_TRUE(w.centred);
  EXPECT_TRUE(w.escape_closes);
}

TEST(CaptureWindowLayoutTest, ControlsWithTheirPlacesTextsFontsAndColours) {
  using K = ControlKind;
  struct Row {
    std::string_view name;
    ControlKind kind;
    int left, top, width, height;
    Text text;
    Text font;
    int pixels;
    bool bold;
    int color;
  };
  // Font, pixel size and colour are compared exactly, so a row with an empty font, 0 pixels and
  // colour -1 pins those fields to exactly those values too.
  const Row rows[] = {
      {cw::kHintLabel, K::kLabel, 31, 5, 369, 56, texts::kClickPagesHint, GbkFromUtf8("宋体"), 16,
       true, 0x008000},
      {cw::kNoteLabel, K::kLabel, 400, 24, 208, 24, texts::kOnlyLoadedNote, "", 0, false, 0x008080},
      {cw::kMadeForLabel, K::kLabel, 864, 32, 120, 40, GbkFromUtf8("此工具专为阿苔制作"), "", 0,
       false, -1},
      {cw::kAutopilotButton, K::kCheckBox, 672, 22, 112, 28, GbkFromUtf8("自动浏览"), "", 0, false,
       -1},
      {cw::kBrowser, K::kBrowser, 0, 73, 993, 561, "", "", 0, false, -1},
      {cw::kStatusBar, K::kStatusBar, 0, 652, 994, 24, "", "", 0, false, -1},
  };
  WindowLayout w = CaptureWindowLayout();
  // The count is checked first, so a control added to the layout but missing from this table fails
  // the test instead of going unchecked.
  ASSERT_EQ(w.controls.size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name));
    const ControlLayout* c = FindControlLayout(w, r.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, r.kind);
    EXPECT_TRUE(c->parent.empty());
    EXPECT_EQ(c->left, r.left);
    EXPECT_EQ(c->top, r.top);
    EXPECT_EQ(c->width, r.width);
    EXPECT_EQ(c->height, r.height);
    EXPECT_EQ(c->text, r.text);
    EXPECT_EQ(c->font_family, r.font);
    EXPECT_EQ(c->font_pixels, r.pixels);
    EXPECT_EQ(c->bold, r.bold);
    EXPECT_EQ(c->color, r.color);
    EXPECT_TRUE(c->visible);
    EXPECT_FALSE(c->disabled);
  }
  EXPECT_TRUE(FindControlLayout(w, cw::kAutopilotButton)->push_like) << "a toggle button";
  EXPECT_FALSE(FindControlLayout(w, cw::kAutopilotButton)->selected) << "released at open";
  EXPECT_EQ(texts::kClickPagesHint, GbkFromUtf8("请点击你要下载的页面，否则将不会被下载到。"));
  EXPECT_EQ(texts::kOnlyLoadedNote, GbkFromUtf8("注意:只有加载过的资源才会下载"));
}

// The autopilot button shares the band above the browser with the three labels: it covers
// none of them and stays inside the band.
TEST(CaptureWindowLayoutTest, TheAutopilotButtonCoversNoLabelAndStaysAboveTheBrowser) {
  WindowLayout w = CaptureWindowLayout();
  const ControlLayout* button = FindControlLayout(w, cw::kAutopilotButton);
  ASSERT_NE(button, nullptr);
  for (std::string_view name : {cw::kHintLabel, cw::kNoteLabel, cw::kMadeForLabel}) {
    SCOPED_TRACE(std::string(name));
    const ControlLayout* label = FindControlLayout(w, name);
    ASSERT_NE(label, nullptr);
    // Two rectangles are apart when one lies wholly left of, right of, above or below the other;
    // touching edges count as apart. For example, the note label ends at 400 + 208 = 608, which is
    // at or left of the button's left edge of 672.
    const bool apart =
        button->left >= label->left + label->width || label->left >= button->left + button->width ||
        button->top >= label->top + label->height || label->top >= button->top + button->height;
    EXPECT_TRUE(apart);
  }
  const ControlLayout* browser = FindControlLayout(w, cw::kBrowser);
  EXPECT_GE(button->top, 0);
  // The button ends at 22 + 28 = 50, which must not pass the browser's top.
  EXPECT_LE(button->top + button->height, browser->top);
  // The right edge must stay inside the client width, which is the outer width less the frame.
  EXPECT_LE(button->left + button->width, w.width - kFrameWidth);
}

TEST(CaptureWindowPlaceTest, BrowserAndStatusBarForAnOuterSize) {
  struct Case {
    int outer_width, outer_height;
    ControlPlace browser, bar;
  };
  // Each case follows from these rules: browser width = outer width - 8, browser height = outer
  // height - 128, bar top = outer height - 48, bar width = outer width - 6. For 1000 x 700 that
  // gives 992, 572, 652 and 994. Widths, heights and the bar's top clamp at zero, so 100 x 100
  // gives a browser height of 0, and 0 x 0 gives a bar top of 0.
  const Case cases[] = {
      {1000, 700, {0, 73, 992, 572}, {0, 652, 994, 24}},      // the load size
      {1286, 1052, {0, 73, 1278, 924}, {0, 1004, 1280, 24}},  // maximised on 1280 x 1024
      {1030, 768, {0, 73, 1022, 640}, {0, 720, 1024, 24}},    // maximised on 1024 x 740
      {100, 100, {0, 73, 92, 0}, {0, 52, 94, 24}},            // smaller than the browser's margins
      {0, 0, {0, 73, 0, 0}, {0, 0, 0, 24}},                   // never a negative size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.outer_width) + " x " + std::to_string(c.outer_height));
    // These computed places differ from the table's load-time browser size of 993 x 561; later
    // tests use that difference to tell a window that was never laid out from one that was.
    ControlPlace b = BrowserPlaceFor(c.outer_width, c.outer_height);
    EXPECT_EQ(b.left, c.browser.left);
    EXPECT_EQ(b.top, c.browser.top);
    EXPECT_EQ(b.width, c.browser.width);
    EXPECT_EQ(b.height, c.browser.height);
    ControlPlace s = StatusBarPlaceFor(c.outer_width, c.outer_height);
    EXPECT_EQ(s.left, c.bar.left);
    EXPECT_EQ(s.top, c.bar.top);
    EXPECT_EQ(s.width, c.bar.width);
    EXPECT_EQ(s.height, c.bar.height);
  }
}

// The main window (whose address box the capture window reads) and a capture window loaded
// with its handlers bound, on the headless toolkit.
class CaptureWindowTest : public ::testing::Test {
 protected:
  // The main window must exist before any capture window is loaded, since the capture window reads
  // that window's address box when it is created.
  void SetUp() override { ASSERT_TRUE(tk_.LoadWindow(MainWindowLayout())); }

  // The box text must be set before the load, because the browser navigates once, at creation, to
  // whatever the box holds at that moment.
  void LoadCaptureWindow(const Text& address = GbkFromUtf8("http://www.site.test/")) {
    tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, address);
    BindCaptureWindowHandlers(tk_, kAddressBox);
    ASSERT_TRUE(tk_.LoadWindow(CaptureWindowLayout()));
  }

  Text Pane(int pane) { return tk_.GetPaneText(cw::kName, cw::kStatusBar, pane); }
  Text Caption() { return tk_.GetText(cw::kName, kWindowItself, Property::kCaption); }
  int Place(std::string_view control, Property p) { return tk_.GetPosition(cw::kName, control, p); }
  // Sends the event from the browser control, the way the browser reports a title, status text or
  // store failure; args.text carries that text.
  void Raise(Event event, const Text& text) {
    EventArgs args;
    args.text = text;
    tk_.Raise(cw::kName, cw::kBrowser, event, args);
  }
  // Reports a new outer rectangle for the window itself; only the width and height affect the
  // layout.
  void Resize(int left, int top, int width, int height) {
    EventArgs args;
    args.left = left;
    args.top = top;
    args.width = width;
    args.height = height;
    tk_.Raise(cw::kName, kWindowItself, Event::kPositionChanged, args);
  }

  HeadlessToolkit tk_;
};

TEST_F(CaptureWindowTest, CreatedNavigatesToTheAddressBoxTextAndAddsThePanes) {
  const Text addresses[] = {
      GbkFromUtf8("http://www.site.test/"),
      GbkFromUtf8("https://www.site.test/a/b.htm?q=1&r=2"),
      GbkFromUtf8("http://www.site.test/中文/页面.htm"),
      "",
  };
  for (const Text& address : addresses) {
    SCOPED_TRACE(address);
    std::vector<Text> browser_addresses;
    // Only address changes are expected on the browser, so a single recorded entry proves exactly
    // one navigation. The empty address in the table above also navigates.
    tk_.SetObserver([&](const PropertyChange& change) {
      if (change.window == cw::kName && change.control == cw::kBrowser) {
        EXPECT_EQ(change.property, Property::kAddress);
        browser_addresses.push_back(change.text);
      }
    });
    LoadCaptureWindow(address);
    EXPECT_EQ(browser_addresses, std::vector<Text>{address}) << "navigated once, at creation";
    EXPECT_EQ(tk_.GetText(cw::kName, cw::kBrowser, Property::kAddress), address);
    EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
    EXPECT_EQ(Pane(1), GbkFromUtf8("就绪"));
    EXPECT_EQ(Pane(2), "") << "two panes only";
    EXPECT_EQ(Caption(), "");
    // The observer is cleared and the window closed, so the next address starts with a fresh
    // record and a newly created window.
    tk_.SetObserver(nullptr);
    tk_.CloseWindow(cw::kName);
  }
}

TEST_F(CaptureWindowTest, TheAddressIsReadOnceWhenCreated) {
  LoadCaptureWindow(GbkFromUtf8("http://www.first.test/"));
  // The box changes after creation, and the resize and title events that follow give the handlers
  // every chance to read it again; the browser must keep the first address.
  tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, GbkFromUtf8("http://www.later.test/"));
  Resize(10, 10, 1000, 700);
  Raise(Event::kTitleChanged, "t");
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kBrowser, Property::kAddress),
            GbkFromUtf8("http://www.first.test/"));
}

TEST_F(CaptureWindowTest, CaptionFollowsTheLastTitleReported) {
  LoadCaptureWindow();
  const Text titles[] = {
      GbkFromUtf8("首页 - 测试站点"),
      "Plain ASCII title",
      "",  // a page without a title of its own: whatever the browser reports
      GbkFromUtf8("第二页"),
      GbkFromUtf8("第二页"),  // the same title again
  };
  // Each title, including the empty one and the repeated one, is copied into the caption exactly
  // as reported.
  for (const Text& title : titles) {
    Raise(Event::kTitleChanged, title);
    EXPECT_EQ(Caption(), title);
    EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
    EXPECT_EQ(Pane(1), GbkFromUtf8("就绪")) << "the title leaves the status bar alone";
  }
}

TEST_F(CaptureWindowTest, PaneOneFollowsTheStatusTextAndPaneZeroNeverChanges) {
  LoadCaptureWindow();
  const Text statuses[] = {
      "http://www.site.test/page2.htm",
      GbkFromUtf8("正在打开 http://www.site.test/ (40%)"),
      "",
      GbkFromUtf8("完成"),
      GbkFromUtf8("状态"),  // even a status text equal to pane 0's text goes to pane 1
  };
  for (const Text& status : statuses) {
    Raise(Event::kStatusTextChanged, status);
    EXPECT_EQ(Pane(1), status);
    EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
    EXPECT_EQ(Caption(), "") << "the status text leaves the caption alone";
  }
}

TEST_F(CaptureWindowTest, AStoreFailureShowsInPaneOneAndStaysInSight) {
  LoadCaptureWindow();
  const Text why = GbkFromUtf8("未能保存到缓存: http://www.site.test/big.bin (磁盘已满)");
  // The failure text replaces pane 1 and also counts as one failure for this window.
  Raise(Event::kCacheWriteFailed, why);
  EXPECT_EQ(Pane(1), why);
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
  Raise(Event::kStatusTextChanged, GbkFromUtf8("完成"));
  // Once a failure has happened, every later status text gets a suffix: two spaces, then the
  // failure count for this window. Here the count is 1; after the second failure it becomes 2.
  EXPECT_EQ(Pane(1), GbkFromUtf8("完成  未能存入缓存的资源数:1"));
  Raise(Event::kCacheWriteFailed, why);
  EXPECT_EQ(Pane(1), why);
  Raise(Event::kStatusTextChanged, "http://www.site.test/a.htm");
  EXPECT_EQ(Pane(1), GbkFromUtf8("http://www.site.test/a.htm  未能存入缓存的资源数:2"));

  // The next capture's window starts with no failures.
  tk_.CloseWindow(cw::kName);
  // A freshly loaded window starts its count at zero, so its status text shows with no suffix.
  LoadCaptureWindow();
  Raise(Event::kStatusTextChanged, GbkFromUtf8("完成"));
  EXPECT_EQ(Pane(1), GbkFromUtf8("完成"));
}

TEST_F(CaptureWindowTest, PositionChangesLayOutTheBrowserAndTheStatusBar) {
  LoadCaptureWindow();
  // At load, before any position change: the table's places.
  EXPECT_EQ(Place(cw::kBrowser, Property::kWidth), 993);
  EXPECT_EQ(Place(cw::kBrowser, Property::kHeight), 561);
  struct Step {
    const char* what;
    int left, top, width, height;
    int browser_width, browser_height, bar_top, bar_width;
  };
  // The left and top coordinates do not matter. The dragged step gives the same places as the
  // centred one, and a maximised window with a negative origin is laid out by its size alone.
  const Step steps[] = {
      {"shown centred", 140, 162, 1000, 700, 992, 572, 652, 994},
      {"dragged", 300, 20, 1000, 700, 992, 572, 652, 994},
      {"maximised", -3, -25, 1286, 1052, 1278, 924, 1004, 1280},
      {"restored", 300, 20, 1000, 700, 992, 572, 652, 994},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Resize(s.left, s.top, s.width, s.height);
    EXPECT_EQ(Place(cw::kBrowser, Property::kLeft), 0);
    EXPECT_EQ(Place(cw::kBrowser, Property::kTop), 73);
    EXPECT_EQ(Place(cw::kBrowser, Property::kWidth), s.browser_width);
    EXPECT_EQ(Place(cw::kBrowser, Property::kHeight), s.browser_height);
    EXPECT_EQ(Place(cw::kStatusBar, Property::kLeft), 0);
    EXPECT_EQ(Place(cw::kStatusBar, Property::kTop), s.bar_top);
    EXPECT_EQ(Place(cw::kStatusBar, Property::kWidth), s.bar_width);
    EXPECT_EQ(Place(cw::kStatusBar, Property::kHeight), 24);
  }
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态")) << "laying out keeps the panes";
  EXPECT_EQ(Pane(1), GbkFromUtf8("就绪"));
}

TEST_F(CaptureWindowTest, LabelsKeepTheirTexts) {
  LoadCaptureWindow();
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kHintLabel, Property::kCaption), texts::kClickPagesHint);
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kNoteLabel, Property::kCaption), texts::kOnlyLoadedNote);
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kMadeForLabel, Property::kCaption), texts::kMadeFor);
}

// Shown from the main window's Start button as the program does: the main window takes no
// clicks meanwhile, Esc closes the capture window, and the handler goes on afterwards.
TEST_F(CaptureWindowTest, ShownModallyAndClosedByEsc) {
  // A second thread clicks Start, and its handler blocks inside ShowCaptureWindow until the window
  // closes; this thread plays the user in the meantime.
  tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, "http://www.site.test/");
  std::vector<std::string> steps;
  tk_.Bind(mw::kName, mw::kStartButton, Event::kClicked, [&](const EventArgs&) {
    steps.push_back("shown");
    EXPECT_TRUE(ShowCaptureWindow(tk_, kAddressBox));
    steps.push_back("closed");
  });
  int beneath_clicks = 0;
  tk_.Bind(mw::kName, mw::kOpenFolderButton, Event::kClicked,
           [&](const EventArgs&) { ++beneath_clicks; });
  // The folder button is enabled, so a click count of zero can only come from the modal block, not
  // from a disabled button.
  tk_.SetFlag(mw::kName, mw::kOpenFolderButton, Property::kDisabled, false);
  std::thread user([&] { tk_.Click(mw::kName, mw::kStartButton); });
  while (!tk_.IsLoaded(cw::kName)) std::this_thread::yield();
  tk_.Click(mw::kName, mw::kOpenFolderButton);
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kBrowser, Property::kAddress), "http://www.site.test/");
  tk_.PressKey(cw::kName, 'A');
  EXPECT_TRUE(tk_.IsLoaded(cw::kName)) << "only Esc closes";
  tk_.PressKey(cw::kName, kKeyEscape);
  // Esc closes the window, so ShowCaptureWindow returns, the handler records that the window
  // closed, and the thread can be joined.
  user.join();
  EXPECT_FALSE(tk_.IsLoaded(cw::kName));
  EXPECT_EQ(steps, (std::vector<std::string>{"shown", "closed"}));
  EXPECT_EQ(beneath_clicks, 0);
}

// A browser finishes its stores while its window closes, and may report meanwhile: the window
// is still loaded then (it leaves only afterwards), and the reports show in it as ever.
TEST_F(CaptureWindowTest, ReportsWhileTheWindowClosesStillShowInIt) {
  LoadCaptureWindow();
  const Text failure = GbkFromUtf8("未能保存到缓存: http://www.site.test/x (late)");
  Text pane_then, caption_then;
  // Runs while the window is closing but still loaded. The reports raised here must still land in
  // its panes and caption, and they leave the main window's caption unchanged.
  tk_.Bind(cw::kName, kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    Raise(Event::kCacheWriteFailed, failure);
    Raise(Event::kTitleChanged, "late title");
    Resize(0, 0, 1000, 700);
    pane_then = Pane(1);
    caption_then = Caption();
  });
  tk_.CloseWindow(cw::kName);
  EXPECT_FALSE(tk_.IsLoaded(cw::kName));
  EXPECT_EQ(pane_then, failure);
  EXPECT_EQ(caption_then, "late title");
  EXPECT_EQ(tk_.GetText(mw::kName, kWindowItself, Property::kCaption), texts::kAppTitle);
  // A window loaded afterwards starts clean.
  tk_.Bind(cw::kName, kWindowItself, Event::kWillBeDestroyed, [](const EventArgs&) {});
  LoadCaptureWindow();
  EXPECT_EQ(Caption(), "");
  EXPECT_EQ(Pane(1), GbkFromUtf8("就绪"));
}

// What the browser could not store reaches the caller too, also what is cut while the window
// closes and can no longer be seen in it: the program puts it into the log.
TEST_F(CaptureWindowTest, StoreFailuresReachTheCallerAlsoWhileTheWindowCloses) {
  std::vector<Text> told;
  tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, "http://www.site.test/");
  // The last argument receives each failure text. Both the early failure and the one raised during
  // close must reach it, in order; the status text raised before them must not.
  BindCaptureWindowHandlers(tk_, kAddressBox, {}, [&](const Text& why) { told.push_back(why); });
  ASSERT_TRUE(tk_.LoadWindow(CaptureWindowLayout()));
  const Text early = GbkFromUtf8("未能保存到缓存: http://www.site.test/a.png (disk full)");
  const Text cut = GbkFromUtf8("未能保存到缓存: http://www.site.test/poll (the view closed)");
  Raise(Event::kStatusTextChanged, "http://www.site.test/b.htm");
  Raise(Event::kCacheWriteFailed, early);
  tk_.Bind(cw::kName, kWindowItself, Event::kWillBeDestroyed,
           [&](const EventArgs&) { Raise(Event::kCacheWriteFailed, cut); });
  tk_.CloseWindow(cw::kName);
  EXPECT_EQ(told, (std::vector<Text>{early, cut}));
}

// Each Start loads the window anew: empty caption, panes "状态" and "就绪".
TEST_F(CaptureWindowTest, ASecondWindowKeepsNothingOfTheFirst) {
  LoadCaptureWindow(GbkFromUtf8("http://www.first.test/"));
  Raise(Event::kTitleChanged, "first title");
  Raise(Event::kStatusTextChanged, "http://www.first.test/x.htm");
  // The first window is resized to its maximised size; the second window's browser width of 993
  // then shows that this layout did not carry over.
  Resize(0, 0, 1286, 1052);
  tk_.CloseWindow(cw::kName);
  LoadCaptureWindow(GbkFromUtf8("http://www.second.test/"));
  EXPECT_EQ(Caption(), "");
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
  EXPECT_EQ(Pane(1), GbkFromUtf8("就绪"));
  EXPECT_EQ(Place(cw::kBrowser, Property::kWidth), 993);
  EXPECT_EQ(tk_.GetText(cw::kName, cw::kBrowser, Property::kAddress),
            GbkFromUtf8("http://www.second.test/"));
}

}  // namespace
}  // namespace lanzhou
