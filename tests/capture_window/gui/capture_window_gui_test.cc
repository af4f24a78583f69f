// The capture window as the program shows it: real GTK windows, the browser control a WebKit
// view that records into the browser cache, a test site of the test's own on 127.0.0.1. The
// user's pointer and keys come from xdotool; what the window shows is read back from the
// widgets.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>

#include "capture_window/autopilot_engine.h"
#include "capture_window/capture_window.h"
#include "capture_window/capture_window_layout.h"
#include "frame/main_window_controls.h"
#include "platform/browser/toolkit_browser.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "tests/gui/gui_support.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"
#include "tests/support/test_site.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
namespace cw = capture_window;
namespace mw = main_window;
using testing::RecordsOf;
using testing::ServeUntil;

const AddressSource kAddressBox{std::string(mw::kName), std::string(mw::kAddressBox)};

// A page whose link fills its top-left 400 x 200 pixels, so that the pointer at (100, 100) of
// the view rests on it.
std::string Page(const std::string& title, const std::string& link) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{margin:0}a{display:block;width:400px;height:200px;"
         "background:#cde}</style></head><body><a href=\"" +
         link + "\">next</a><p>" + title + "</p></body></html>";
}

class CaptureWindowGuiTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The browser cache lies beside the temporary folder; the engine's own data in a home of
    // the test's own.
    testing::KeepBrowserInSandbox(env_, box_);
    site_.Add("/cw/first.htm", "text/html", Page("第一页 One", "/cw/second.htm"));
    site_.Add("/cw/second.htm", "text/html", Page("第二页 Two", "/cw/first.htm"));
    std::string why;
    toolkit_ = GtkToolkit::Create(&why);
    ASSERT_NE(toolkit_, nullptr) << why;
    BrowserFactory web = RecordingBrowserFactory();
    toolkit_->SetBrowserFactory([this, web](BrowserEventSink sink) {
      ++views_made_;
      return web(std::move(sink));
    });
    ASSERT_TRUE(toolkit_->LoadWindow(MainWindowLayout()));
    // The main window's hidden browser gets its view with the window, and shows nothing.
    toolkit_->SetText(mw::kName, mw::kBrowser, Property::kAddress, "about:blank");
    toolkit_->SetText(mw::kName, mw::kAddressBox, Property::kText, site_.Address("/cw/first.htm"));
  }
  void TearDown() override {
    if (toolkit_ == nullptr) return;
    toolkit_->CloseWindow(cw::kName);
    toolkit_->CloseWindow(mw::kName);
  }

  fs::path Cache() const { return box_.Native("Temporary Internet Files/Content.IE5"); }
  Text Caption() { return toolkit_->GetText(cw::kName, kWindowItself, Property::kCaption); }
  Text Pane(int pane) { return toolkit_->GetPaneText(cw::kName, cw::kStatusBar, pane); }
  GtkWidget* Widget(std::string_view control) { return toolkit_->WidgetOf(cw::kName, control); }
  GtkAllocation Allocation(std::string_view control) {
    GtkAllocation a{};
    gtk_widget_get_allocation(Widget(control), &a);
    return a;
  }
  // Resizes the window through the toolkit and waits until the browser has been laid out
  // for the new size and drawn.
  // The width first, then the height: the window takes a new size only once the display has
  // confirmed the previous one.
  bool ResizeTo(int width, int height) {
    toolkit_->SetPosition(cw::kName, kWindowItself, Property::kWidth, width);
    if (!ServeUntil([&] { return Allocation(cw::kBrowser).width == width - 8; })) return false;
    toolkit_->SetPosition(cw::kName, kWindowItself, Property::kHeight, height);
    return ServeUntil([&] { return Allocation(cw::kBrowser).height == height - 128; }) &&
           testing::WaitForDrawing(Widget(kWindowItself));
  }
  // The browser and the status bar where the window's outer size puts them: the browser at
  // 0, 73, outer width - 8 by outer height - 128, the status bar along the bottom of the
  // client area over its whole width.
  void ExpectLaidOutFor(int width, int height) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    GtkAllocation client = Allocation(kWindowItself);
    EXPECT_EQ(client.width, width - kFrameWidth);
    EXPECT_EQ(client.height, height - kFrameHeight);
    GtkAllocation b = Allocation(cw::kBrowser);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 73);
    EXPECT_EQ(b.width, width - 8);
    EXPECT_EQ(b.height, height - 128);
    GtkAllocation bar = Allocation(cw::kStatusBar);
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.y + bar.height, client.height);
    EXPECT_EQ(bar.width, client.width);
    EXPECT_EQ(bar.height, 24);
  }
  void MovePointerTo(GtkWidget* widget, int x, int y) {
    GdkPoint origin = testing::ScreenPlaceOf(widget);
    testing::RunProgram(
        {"xdotool", "mousemove", std::to_string(origin.x + x), std::to_string(origin.y + y)});
  }

  testing::Sandbox box_;
  testing::ScopedEnv env_;
  testing::TestSite site_;
  std::unique_ptr<GtkToolkit> toolkit_;
  int views_made_ = 0;
};

TEST_F(CaptureWindowGuiTest, TheWindowFollowsTheBrowserAndLaysItOut) {
  ASSERT_EQ(views_made_, 1) << "the main window's hidden browser";
  GtkWidget* hidden = toolkit_->WidgetOf(mw::kName, mw::kBrowser);
  ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(hidden));
  EXPECT_EQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(hidden)), nullptr) << "it loads nothing";
  BindCaptureWindowHandlers(*toolkit_, kAddressBox);
  ASSERT_TRUE(toolkit_->LoadWindow(CaptureWindowLayout()));
  EXPECT_EQ(views_made_, 2);
  GtkWidget* window = Widget(kWindowItself);

  // The caption follows the page's title; the panes start as "状态" and "就绪".
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("第一页 One"); }))
      << Utf8FromGbk(Caption());
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window))), "第一页 One");
  ASSERT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
  ASSERT_TRUE(ResizeTo(1000, 700));
  ExpectLaidOutFor(1000, 700);

  // Pane 1 follows the link under the pointer; pane 0 stays.
  MovePointerTo(Widget(cw::kBrowser), 100, 100);
  const Text link = site_.Address("/cw/second.htm");
  ASSERT_TRUE(ServeUntil([&] { return Pane(1) == link; })) << Utf8FromGbk(Pane(1));
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
  ASSERT_TRUE(testing::WaitForDrawing(window));
  testing::RunProgram(
      {"import", "-window", "root", std::string(LANZHOU_BUILD_DIR) + "/capture_window.png"});
  MovePointerTo(Widget(cw::kBrowser), 600, 400);
  ASSERT_TRUE(ServeUntil([&] { return Pane(1) != link; }));
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));

  // A click on the link: the caption follows the next page's title.
  MovePointerTo(Widget(cw::kBrowser), 100, 100);
  ASSERT_TRUE(ServeUntil([&] { return Pane(1) == link; }));
  testing::RunProgram({"xdotool", "click", "1"});
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("第二页 Two"); }))
      << Utf8FromGbk(Caption());
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));

  // A larger window and back: the browser and the status bar are laid out each time.
  ASSERT_TRUE(ResizeTo(1200, 900));
  ExpectLaidOutFor(1200, 900);
  ASSERT_TRUE(ResizeTo(1000, 700));
  ExpectLaidOutFor(1000, 700);

  // Closing the window releases the cache, which holds both pages.
  toolkit_->CloseWindow(cw::kName);
  EXPECT_EQ(RecordsOf(Cache(), site_.Address("/cw/first.htm")), 1u);
  EXPECT_EQ(RecordsOf(Cache(), link), 1u);
}

// A cache that cannot be written: the window says so in pane 1 and keeps it in sight.
TEST_F(CaptureWindowGuiTest, AStoreFailureShowsInPaneOne) {
  // A file where the cache's folder should be.
  box_.Write("Temporary Internet Files/Content.IE5", "not a folder");
  BindCaptureWindowHandlers(*toolkit_, kAddressBox);
  ASSERT_TRUE(toolkit_->LoadWindow(CaptureWindowLayout()));
  const Text failure = GbkFromUtf8("未能保存到缓存");
  const Text count = GbkFromUtf8("未能存入缓存的资源数:");
  ASSERT_TRUE(ServeUntil([&] {
    Text pane = Pane(1);
    return pane.find(failure) != Text::npos || pane.find(count) != Text::npos;
  })) << Utf8FromGbk(Pane(1));
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("第一页 One"); }));
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));
}

// As the Start handler shows it: modally, until the user presses Esc.
TEST_F(CaptureWindowGuiTest, ShownModallyUntilEsc) {
  struct Driver {
    CaptureWindowGuiTest* test;
    bool main_window_usable = true;
    bool sent = false;
  } driver{this};
  // Runs inside the modal loop: once the page has loaded, Esc is typed into the window.
  guint source = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* d = static_cast<Driver*>(data);
        CaptureWindowGuiTest* t = d->test;
        if (!t->toolkit_->IsLoaded(cw::kName)) return G_SOURCE_CONTINUE;
        if (t->Caption() != GbkFromUtf8("第一页 One")) return G_SOURCE_CONTINUE;
        GtkWidget* main = t->toolkit_->WidgetOf(mw::kName, kWindowItself);
        d->main_window_usable =
            gtk_widget_is_sensitive(main) && !gtk_window_get_modal(GTK_WINDOW(main));
        GtkWidget* window = t->Widget(kWindowItself);
        testing::StartProgram(
            {"sh", "-c",
             "xdotool windowfocus --sync " + testing::XidOf(window) + " && xdotool key Escape"});
        d->sent = true;
        return G_SOURCE_REMOVE;
      },
      &driver);
  EXPECT_TRUE(ShowCaptureWindow(*toolkit_, kAddressBox));
  if (!driver.sent) g_source_remove(source);
  EXPECT_TRUE(driver.sent);
  EXPECT_FALSE(toolkit_->IsLoaded(cw::kName));
  EXPECT_TRUE(toolkit_->IsLoaded(mw::kName));
  EXPECT_EQ(views_made_, 2);
  EXPECT_EQ(RecordsOf(Cache(), site_.Address("/cw/first.htm")), 1u);
}

// The autopilot in the window as the program has it: the browser factory wrapped so that the
// autopilot drives the window's own view, a site of the test's own on 127.0.0.1.
class CaptureWindowAutopilotGuiTest : public CaptureWindowGuiTest {
 public:
  void SetUp() override {
    CaptureWindowGuiTest::SetUp();
    if (toolkit_ == nullptr) return;
    toolkit_->SetBrowserFactory(InstallEngineAutopilot(RecordingBrowserFactory()));
  }

  void ServePage(const std::string& path, const std::string& title, const std::string& body) {
    server_.Serve(path,
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                      "</title><style>body{margin:0}a.big{display:block;width:400px;"
                      "height:200px;background:#cde}</style></head><body>" +
                      body + "</body></html>",
                  200, "Content-Type: text/html; charset=utf-8\r\n");
  }
  std::string Link(const std::string& path, const std::string& cls = "") {
    return "<a class=\"" + cls + "\" href=\"" + path + "\">" + path + "</a> ";
  }
  void OpenWindowOn(const std::string& path) {
    toolkit_->SetText(mw::kName, mw::kAddressBox, Property::kText, server_.Address(path));
    BindCaptureWindowHandlers(*toolkit_, kAddressBox, ProgramAutopilot());
    ASSERT_TRUE(toolkit_->LoadWindow(CaptureWindowLayout()));
  }
  std::string PaneText() { return Utf8FromGbk(Pane(1)); }
  bool Pressed() { return toolkit_->GetFlag(cw::kName, cw::kAutopilotButton, Property::kSelected); }
  // The user's click in the middle of a widget.
  void ClickOn(GtkWidget* widget, int x, int y) {
    MovePointerTo(widget, x, y);
    testing::RunProgram({"xdotool", "click", "1"});
  }

  void RunUntilTheCrawlWaitsAfter(const std::string& page, const std::string& title);
  void ExpectStoppedShowing(const std::string& title);

  testing::TestServer server_;
};

TEST_F(CaptureWindowAutopilotGuiTest, ItWalksTheSiteInTheWindowAndTheCaptureHoldsEveryPage) {
  ServePage("/ap/index.htm", "首页 Home",
            Link("/ap/one.htm") + Link("/ap/two.htm") + "<p>autopilot</p>");
  ServePage("/ap/one.htm", "One", Link("/ap/three.htm"));
  ServePage("/ap/two.htm", "Two", Link("/ap/index.htm"));
  ServePage("/ap/three.htm", "Three", "<p>reached only through one.htm</p>");
  OpenWindowOn("/ap/index.htm");
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("首页 Home"); }));
  GtkWidget* window = Widget(kWindowItself);
  ASSERT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
  ASSERT_TRUE(ResizeTo(1000, 700));

  // A screen reader finds a toggle button named 自动浏览, released, clear of the labels.
  GtkWidget* button = Widget(cw::kAutopilotButton);
  AtkObject* accessible = gtk_widget_get_accessible(button);
  EXPECT_EQ(std::string(atk_object_get_name(accessible)), "自动浏览");
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TOGGLE_BUTTON);
  EXPECT_FALSE(Pressed());
  GtkAllocation b = Allocation(cw::kAutopilotButton);
  for (std::string_view label : {cw::kHintLabel, cw::kNoteLabel, cw::kMadeForLabel}) {
    GtkAllocation l = Allocation(label);
    SCOPED_TRACE(std::string(label));
    EXPECT_TRUE(b.x >= l.x + l.width || l.x >= b.x + b.width || b.y >= l.y + l.height ||
                l.y >= b.y + b.height);
  }
  EXPECT_LE(b.y + b.height, Allocation(cw::kBrowser).y);

  ClickOn(button, b.width / 2, b.height / 2);
  // The hand moves on to watch the page. Left resting on the button as the window closed,
  // the pointer made the next test's click on a page, in the same process, reach no link.
  MovePointerTo(Widget(cw::kBrowser), 300, 300);
  ASSERT_TRUE(ServeUntil([&] { return PaneText().rfind("自动浏览: 已打开 2 页", 0) == 0; }))
      << PaneText();
  EXPECT_TRUE(Pressed());
  testing::RunProgram(
      {"import", "-window", "root", std::string(LANZHOU_BUILD_DIR) + "/autopilot.png"});
  ASSERT_TRUE(ServeUntil([&] { return !Pressed(); })) << PaneText();
  EXPECT_EQ(PaneText(), "自动浏览: 已打开 4 页，待打开 0 页");
  EXPECT_EQ(Pane(0), GbkFromUtf8("状态"));

  toolkit_->CloseWindow(cw::kName);
  for (const char* path : {"/ap/index.htm", "/ap/one.htm", "/ap/two.htm", "/ap/three.htm"}) {
    EXPECT_EQ(RecordsOf(Cache(), server_.Address(path)), 1u) << path;
  }
}

// The crawl shows `page` (the first link of the start page) and then waits for a page that
// never comes, with one more page queued after it: the moment for the user to act.
void CaptureWindowAutopilotGuiTest::RunUntilTheCrawlWaitsAfter(const std::string& page,
                                                               const std::string& title) {
  ServePage("/ap/index.htm", "首页 Home",
            Link(page) + Link("/ap/silent.htm") + Link("/ap/after.htm"));
  ServePage("/ap/after.htm", "After", "");
  server_.ServeSilent("/ap/silent.htm");
  OpenWindowOn("/ap/index.htm");
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("首页 Home"); }));
  GtkWidget* window = Widget(kWindowItself);
  ASSERT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
  toolkit_->Click(cw::kName, cw::kAutopilotButton);
  EXPECT_TRUE(Pressed());
  // The crawl has shown the page and waits for silent.htm; the view still shows the page.
  ASSERT_TRUE(ServeUntil([&] { return server_.Requests("/ap/silent.htm") > 0; }));
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8(title); }));
  ASSERT_TRUE(testing::WaitForDrawing(window));
  EXPECT_TRUE(Pressed());
}

// After the user's click: the crawl has stopped, the button popped out, the user's page is
// shown and done loading, and the crawl opened nothing more.
void CaptureWindowAutopilotGuiTest::ExpectStoppedShowing(const std::string& title) {
  ASSERT_TRUE(ServeUntil([&] { return !Pressed(); })) << PaneText();
  WebKitWebView* view = WEBKIT_WEB_VIEW(Widget(cw::kBrowser));
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8(title); }, 20))
      << Utf8FromGbk(Caption()) << " " << PaneText() << " after asked "
      << server_.Requests("/ap/after.htm") << " view at " << webkit_web_view_get_uri(view);
  ASSERT_TRUE(ServeUntil([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(server_.Requests("/ap/silent.htm"), 1) << "not asked for again";
  EXPECT_EQ(server_.Requests("/ap/after.htm"), 0) << "the crawl opened nothing more";
}

// The user clicks a link while the crawl waits: the crawl lets go of the view without stopping
// it, so the user's page is asked for once, and recorded.
TEST_F(CaptureWindowAutopilotGuiTest, AUsersClickOnALinkStopsItAndOpensThatPageOnce) {
  ServePage("/ap/mine.htm", "Mine", Link("/ap/theirs.htm", "big"));
  ServePage("/ap/theirs.htm", "Theirs", "");
  ASSERT_NO_FATAL_FAILURE(RunUntilTheCrawlWaitsAfter("/ap/mine.htm", "Mine"));
  ClickOn(Widget(cw::kBrowser), 100, 100);
  ASSERT_TRUE(ServeUntil([&] { return Caption() == GbkFromUtf8("Theirs"); }, 20))
      << Utf8FromGbk(Caption()) << " " << PaneText() << " pressed " << Pressed() << " asked "
      << server_.Requests("/ap/theirs.htm");
  EXPECT_EQ(PaneText().rfind("自动浏览: 已打开 2 页", 0), 0u) << PaneText();
  ASSERT_NO_FATAL_FAILURE(ExpectStoppedShowing("Theirs"));
  EXPECT_EQ(server_.Requests("/ap/theirs.htm"), 1);
  toolkit_->CloseWindow(cw::kName);
  EXPECT_EQ(RecordsOf(Cache(), server_.Address("/ap/theirs.htm")), 1u);
}

// A form the user sends while the crawl waits arrives as the POST it is, with its fields, once.
TEST_F(CaptureWindowAutopilotGuiTest, AFormTheUserSendsArrivesAsItsPostOnce) {
  ServePage("/ap/form.htm", "Form",
            "<form method=\"post\" action=\"/ap/sent.htm\">"
            "<input type=\"hidden\" name=\"who\" value=\"ann\">"
            "<input type=\"hidden\" name=\"note\" value=\"hi there\">"
            "<button style=\"display:block;width:400px;height:200px\">send</button></form>");
  ServePage("/ap/sent.htm", "Sent", "<p>thanks</p>");
  ASSERT_NO_FATAL_FAILURE(RunUntilTheCrawlWaitsAfter("/ap/form.htm", "Form"));
  ClickOn(Widget(cw::kBrowser), 100, 100);
  ASSERT_NO_FATAL_FAILURE(ExpectStoppedShowing("Sent"));
  EXPECT_EQ(server_.Requests("/ap/sent.htm"), 1);
  std::map<std::string, std::string> sent = server_.LastRequest("/ap/sent.htm");
  EXPECT_EQ(sent["method"], "POST");
  EXPECT_EQ(sent["body"], "who=ann&note=hi+there");
}

}  // namespace
}  // namespace lanzhou
