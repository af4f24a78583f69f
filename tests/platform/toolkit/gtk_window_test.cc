// What only the GTK backend has: a window with a maximise box and a status bar docked along
// its bottom, position events from the window system, pane widths on screen, and browser
// controls with a plugged-in view. The rules both backends keep are checked by
// toolkit_contract_test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "tests/gui/gtk_toolkit_fixture.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

using testing::ServeUntil;

constexpr char kWindow[] = "browse";
constexpr char kBrowser[] = "browser";
constexpr char kBar[] = "bar";

// A window shaped as the capture window: 1000 x 700, a maximise box, a browser and a status
// bar along the bottom.
WindowLayout BrowseWindow() {
  WindowLayout w;
  w.name = kWindow;
  w.width = 1000;
  w.height = 700;
  w.maximize_box = true;
  ControlLayout browser;
  browser.name = kBrowser;
  browser.kind = ControlKind::kBrowser;
  browser.top = 73;
  browser.width = 993;
  browser.height = 561;
  ControlLayout bar;
  bar.name = kBar;
  bar.kind = ControlKind::kStatusBar;
  bar.top = 652;
  bar.width = 994;
  bar.height = 24;
  w.controls = {browser, bar};
  return w;
}

// A view that stands in for the web engine and records what the backend asks of it.
class RecordingView : public BrowserControlView {
 public:
  RecordingView(BrowserEventSink sink, std::vector<std::string>* log)
      : sink_(std::move(sink)), log_(log), widget_(gtk_label_new("view")) {
    g_object_ref_sink(widget_);
  }
  ~RecordingView() override {
    if (on_delete) on_delete();
    log_->push_back(gtk_widget_get_parent(widget_) != nullptr ? "deleted while placed" : "deleted");
    g_object_unref(widget_);
  }
  _GtkWidget* Widget() override { return widget_; }
  void Navigate(const Text& address) override { log_->push_back("navigate " + address); }
  Text StatusText() override { return "status of view"; }
  Text Title() override { return "title of view"; }
  // Runs first when the view is deleted, as a web view finishing its stores.
  std::function<void()> on_delete;
  void Report(Event event, const Text& text) {
    EventArgs args;
    args.text = text;
    sink_(event, args);
  }

 private:
  BrowserEventSink sink_;
  std::vector<std::string>* log_;
  GtkWidget* widget_;
};

class GtkWindowTest : public testing::GtkToolkitFixture {
 protected:
  GtkWindowTest() : GtkToolkitFixture(kWindow) {}
};

TEST_F(GtkWindowTest, PositionChangesReachTheHandlerWithTheOuterPlace) {
  std::vector<EventArgs> changes;
  toolkit_->Bind(kWindow, kWindowItself, Event::kPositionChanged, [&](const EventArgs& args) {
    changes.push_back(args);
    // As the capture window lays out its browser.
    toolkit_->SetPosition(kWindow, kBrowser, Property::kWidth, args.width - 8);
    toolkit_->SetPosition(kWindow, kBrowser, Property::kHeight, args.height - 128);
  });
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  GtkWidget* window = toolkit_->WidgetOf(kWindow, kWindowItself);
  ASSERT_TRUE(ServeUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(changes.back().width, 1000);
  EXPECT_EQ(changes.back().height, 700);
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kWidth), 992);
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kHeight), 572);

  toolkit_->SetPosition(kWindow, kWindowItself, Property::kWidth, 806);
  ASSERT_TRUE(ServeUntil([&] { return changes.back().width == 806; }));
  EXPECT_EQ(changes.back().height, 700);
  ASSERT_TRUE(testing::WaitForDrawing(window));
  GtkWidget* browser = toolkit_->WidgetOf(kWindow, kBrowser);
  EXPECT_EQ(gtk_widget_get_allocated_width(browser), 798);
  // The status bar stays along the bottom over the whole width.
  GtkWidget* bar = toolkit_->WidgetOf(kWindow, kBar);
  EXPECT_EQ(gtk_widget_get_allocated_width(bar), 800);
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBar, Property::kTop), 672 - 24);

  toolkit_->SetPosition(kWindow, kWindowItself, Property::kLeft, 40);
  ASSERT_TRUE(ServeUntil([&] { return changes.back().left == 40; }));
}

TEST_F(GtkWindowTest, StatusPanesHaveTheirWidthsAndTexts) {
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  toolkit_->AddStatusPane(kWindow, kBar, GbkFromUtf8("状态"), 40);
  toolkit_->AddStatusPane(kWindow, kBar, GbkFromUtf8("就绪"), 1000000);
  toolkit_->SetPaneText(kWindow, kBar, 1, GbkFromUtf8("正在打开 http://www.example.com/"));
  EXPECT_EQ(toolkit_->GetPaneText(kWindow, kBar, 0), GbkFromUtf8("状态"));
  EXPECT_EQ(toolkit_->GetPaneText(kWindow, kBar, 1),
            GbkFromUtf8("正在打开 http://www.example.com/"));
  EXPECT_EQ(toolkit_->GetPaneText(kWindow, kBar, 2), "");
  GtkWidget* window = toolkit_->WidgetOf(kWindow, kWindowItself);
  ASSERT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
  ASSERT_TRUE(testing::WaitForDrawing(window));
  auto panes = testing::FindWidgets(toolkit_->WidgetOf(kWindow, kBar),
                                    [](GtkWidget* w) { return GTK_IS_LABEL(w); });
  ASSERT_EQ(panes.size(), 2u);
  EXPECT_EQ(gtk_widget_get_allocated_width(panes[0]), 40);
  EXPECT_EQ(gtk_widget_get_allocated_width(panes[1]), 994 - 40);
}

TEST_F(GtkWindowTest, BrowserGetsItsPluggedViewWhenTheWindowLoads) {
  std::vector<std::string> log;
  RecordingView* view = nullptr;
  toolkit_->SetBrowserFactory([&](BrowserEventSink sink) {
    auto made = std::make_unique<RecordingView>(std::move(sink), &log);
    view = made.get();
    return made;
  });
  std::vector<Text> titles;
  toolkit_->Bind(kWindow, kBrowser, Event::kTitleChanged,
                 [&](const EventArgs& args) { titles.push_back(args.text); });
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  ASSERT_NE(view, nullptr) << "made with the window";
  EXPECT_EQ(toolkit_->WidgetOf(kWindow, kBrowser), GTK_WIDGET(view->Widget()));
  EXPECT_EQ(log, std::vector<std::string>{}) << "a blank address loads nothing";
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kTop), 73);
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kWidth), 993);
  EXPECT_EQ(toolkit_->GetText(kWindow, kBrowser, Property::kTitle), "title of view");
  EXPECT_EQ(toolkit_->GetText(kWindow, kBrowser, Property::kStatusText), "status of view");

  // Setting the address only navigates the view it has.
  RecordingView* made = view;
  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, "http://www.example.com/");
  EXPECT_EQ(view, made);
  EXPECT_EQ(log, std::vector<std::string>{"navigate http://www.example.com/"});
  EXPECT_EQ(toolkit_->GetText(kWindow, kBrowser, Property::kAddress), "http://www.example.com/");
  view->Report(Event::kTitleChanged, "page");
  EXPECT_EQ(titles, std::vector<Text>{"page"});

  // A view may report while it is deleted (a web view finishing its stores): the window is
  // still loaded then, and closes once.
  Text address_then;
  toolkit_->Bind(kWindow, kBrowser, Event::kCacheWriteFailed, [&](const EventArgs&) {
    address_then = toolkit_->GetText(kWindow, kBrowser, Property::kAddress);
    toolkit_->CloseWindow(kWindow);
  });
  view->on_delete = [&] { view->Report(Event::kCacheWriteFailed, "late"); };
  toolkit_->CloseWindow(kWindow);
  EXPECT_EQ(address_then, "http://www.example.com/");
  EXPECT_FALSE(toolkit_->IsLoaded(kWindow));
  // The view went before the window: its widget was still in place when it was deleted.
  EXPECT_EQ(log.back(), "deleted while placed");
}

}  // namespace
}  // namespace lanzhou
