// The browser control as the GTK toolkit hosts it: a real WebKit view made when its window is
// loaded, and closed with its stores finished while the window is still there.
#include "platform/browser/toolkit_browser.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/runtime_error.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/file_tree.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::RecordsOf;
using testing::RunUntil;

constexpr char kWindow[] = "browse";
constexpr char kBrowser[] = "browser";

// A window with one browser control at 0, 73, as the capture window has it.
WindowLayout BrowseWindow() {
  WindowLayout w;
  w.name = kWindow;
  w.width = 1000;
  w.height = 700;
  w.controls = {ControlRow(kBrowser, ControlKind::kBrowser, "", 0, 73, 993, 561)};
  return w;
}

// Whether any file below `folder` holds exactly `content`.
bool HoldsFile(const fs::path& folder, const std::string& content) {
  for (const auto& [path, bytes] : testing::FilesBelow(folder)) {
    if (bytes == content) return true;
  }
  return false;
}

class ToolkitBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::KeepBrowserInSandbox(env_, box_);
    std::string why;
    toolkit_ = GtkToolkit::Create(&why);
    ASSERT_NE(toolkit_, nullptr) << why;
    // The runtime error would show a message box and wait for a user: it fails the suite.
    SetRuntimeErrorSink(
        [](const Text& text) { ADD_FAILURE() << "runtime error: " << Utf8FromGbk(text); });
    RecordingBrowser::Options options;
    options.cache_folder = Cache();
    toolkit_->SetBrowserFactory(RecordingBrowserFactory(options));
    toolkit_->Bind(kWindow, kBrowser, Event::kCacheWriteFailed,
                   [this](const EventArgs& args) { failures_.push_back(Utf8FromGbk(args.text)); });
  }
  void TearDown() override {
    if (toolkit_ != nullptr) toolkit_->CloseWindow(kWindow);
  }

  fs::path Cache() const { return box_.Native("cache"); }
  WebKitWebView* View() {
    GtkWidget* widget = toolkit_->WidgetOf(kWindow, kBrowser);
    return widget != nullptr && WEBKIT_IS_WEB_VIEW(widget) ? WEBKIT_WEB_VIEW(widget) : nullptr;
  }
  std::string Title() {
    return Utf8FromGbk(toolkit_->GetText(kWindow, kBrowser, Property::kTitle));
  }

  testing::Sandbox box_;
  testing::ScopedEnv env_;
  testing::TestServer server_;
  std::unique_ptr<GtkToolkit> toolkit_;
  std::vector<std::string> failures_;
};

TEST_F(ToolkitBrowserTest, TheViewIsMadeWithTheWindowAndTheAddressOnlyNavigatesIt) {
  server_.Serve("/page.htm", "<html><head><title>one page</title></head><body>x</body></html>");
  std::vector<std::string> loads;
  toolkit_->Bind(kWindow, kBrowser, Event::kLoadFinished,
                 [&](const EventArgs& args) { loads.push_back(Utf8FromGbk(args.text)); });
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  WebKitWebView* view = View();
  ASSERT_NE(view, nullptr) << "the control's widget is the web view from the start";
  EXPECT_EQ(webkit_web_view_get_uri(view), nullptr) << "a blank address loads nothing";
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kTop), 73);
  EXPECT_EQ(toolkit_->GetPosition(kWindow, kBrowser, Property::kWidth), 993);

  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, "about:blank");
  EXPECT_EQ(webkit_web_view_get_uri(view), nullptr) << "nor does about:blank on a fresh view";
  EXPECT_EQ(toolkit_->GetText(kWindow, kBrowser, Property::kAddress), "about:blank");

  const std::string page = server_.Address("/page.htm");
  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, page);
  ASSERT_TRUE(RunUntil([&] { return Title() == "one page" && !loads.empty(); }));
  EXPECT_EQ(View(), view) << "the same view navigates";
  EXPECT_EQ(loads, std::vector<std::string>{page});
  toolkit_->CloseWindow(kWindow);
  EXPECT_FALSE(toolkit_->IsLoaded(kWindow));
  EXPECT_EQ(RecordsOf(Cache(), page), 1u);
  EXPECT_EQ(failures_, std::vector<std::string>{});
}

// The page's fetch() answer arrives whole, but the engine keeps no body for it, so the browser
// fetches it again; the test server holds that second request. The window is closed while it
// is held: a handler that runs during the close's wait still finds the window, a second close
// from it does nothing, and once the held answer comes the store lands and the window goes.
TEST_F(ToolkitBrowserTest, ClosingFinishesAHeldStoreWhileTheWindowCanStillBeNamed) {
  server_.Serve("/page.htm",
                "<html><head><title>page</title></head><body><script>"
                "fetch('/data.json').then(function (r) { return r.text(); })"
                ".then(function (t) { document.title = 'got ' + t; });"
                "</script></body></html>");
  server_.Serve("/data.json", "[\"first answer\"]");
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  const std::string page = server_.Address("/page.htm");
  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, page);
  // Whatever the browser does with the answer happens in this main loop, so nothing of it has
  // happened before this wait ends: the second request is the held one.
  ASSERT_TRUE(RunUntil([&] { return server_.Requests("/data.json") >= 1; }));
  server_.ServeHeld("/data.json", "[\"second answer\"]");
  ASSERT_TRUE(RunUntil([&] { return server_.Requests("/data.json") >= 2; }));
  ASSERT_TRUE(RunUntil([&] { return Title() == "got [\"first answer\"]"; })) << Title();

  struct DuringClose {
    GtkToolkit* toolkit;
    testing::TestServer* server;
    bool ran = false;
    bool loaded = false;
    Text address;
  } during{toolkit_.get(), &server_, false, false, {}};
  toolkit_->Bind(kWindow, kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    // Runs once the close waits for the stores, as the browser's own reports would.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* d = static_cast<DuringClose*>(data);
          GtkToolkit& toolkit = *d->toolkit;
          d->loaded = toolkit.IsLoaded(kWindow);
          d->address = toolkit.GetText(kWindow, kBrowser, Property::kAddress);
          toolkit.SetText(kWindow, kWindowItself, Property::kCaption, "closing");
          toolkit.CloseWindow(kWindow);  // closing already: does nothing
          d->ran = true;
          d->server->Release();
          return G_SOURCE_REMOVE;
        },
        &during);
  });
  toolkit_->CloseWindow(kWindow);
  EXPECT_TRUE(during.ran);
  EXPECT_TRUE(during.loaded);
  EXPECT_EQ(during.address, page);
  EXPECT_FALSE(toolkit_->IsLoaded(kWindow));
  EXPECT_EQ(failures_, std::vector<std::string>{});
  EXPECT_EQ(RecordsOf(Cache(), server_.Address("/data.json")), 1u);
  EXPECT_TRUE(HoldsFile(Cache(), "[\"second answer\"]")) << "the body fetched again is stored";
  EXPECT_EQ(RecordsOf(Cache(), page), 1u);
}

// A page whose long poll the server holds and whose sub-frame trickles without end: closing
// the window hides it at once, before the browser finishes; the finishing that follows is
// bounded, not as long as the server holds on, and reports what it cut off through the
// control's event.
TEST_F(ToolkitBrowserTest, TheWindowDisappearsAtOnceAndItsBrowserFinishesSoon) {
  server_.Serve("/page.htm",
                "<html><head><title>page</title></head><body><iframe src='/slow.htm'></iframe>"
                "<script>var x = new XMLHttpRequest(); x.open('GET', '/poll'); x.send();"
                "</script></body></html>");
  server_.ServeSilent("/poll");
  server_.ServeTrickle("/slow.htm", 16, std::chrono::milliseconds(100));
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  // The browser follows each load from the view's resource-load-started on; a handler connected
  // after its own learns of a load once the browser follows it.
  std::vector<std::string> started;
  g_signal_connect(View(), "resource-load-started",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                  gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(
                         webkit_web_resource_get_uri(resource));
                   }),
                   &started);
  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, server_.Address("/page.htm"));
  auto began = [&](const std::string& target) {
    return std::count(started.begin(), started.end(), server_.Address(target)) > 0;
  };
  ASSERT_TRUE(RunUntil([&] {
    return began("/poll") && began("/slow.htm") && server_.Requests("/poll") >= 1 &&
           server_.Requests("/slow.htm") >= 1 && Title() == "page";
  }));
  GtkWidget* window = GTK_WIDGET(g_object_ref(gtk_widget_get_toplevel(GTK_WIDGET(View()))));
  ASSERT_TRUE(gtk_widget_get_mapped(window));

  using Clock = std::chrono::steady_clock;
  struct DuringClose {
    GtkWidget* window;
    bool ran = false;
    bool mapped = true;
    Clock::time_point when{};
  } during{window};
  guint probe = 0;
  toolkit_->Bind(kWindow, kWindowItself, Event::kWillBeDestroyed, [&](const EventArgs&) {
    // Runs at the first turn of the main loop while the browser finishes.
    probe = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<DuringClose*>(data);
          d->mapped = gtk_widget_get_mapped(d->window);
          d->when = Clock::now();
          d->ran = true;
          return G_SOURCE_REMOVE;
        },
        &during, nullptr);
  });
  const auto start = Clock::now();
  toolkit_->CloseWindow(kWindow);
  const auto took = Clock::now() - start;
  if (!during.ran) g_source_remove(probe);
  g_object_unref(window);
  ASSERT_TRUE(during.ran) << "the browser served the main loop while it finished";
  EXPECT_FALSE(during.mapped) << "hidden before the browser finishes";
  EXPECT_LT(during.when - start, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(5)) << "not as long as the server holds on";
  EXPECT_FALSE(toolkit_->IsLoaded(kWindow));
  std::sort(failures_.begin(), failures_.end());
  EXPECT_EQ(failures_,
            (std::vector<std::string>{"未能保存到缓存: " + server_.Address("/poll") +
                                          " (the view closed before it was loaded whole)",
                                      "未能保存到缓存: " + server_.Address("/slow.htm") +
                                          " (the view closed before it was loaded whole)"}));
}

// Without an engine (its data folder cannot be made) the control keeps its placeholder and
// its address, and says once, after the window is up, that nothing will be recorded.
TEST_F(ToolkitBrowserTest, WithoutAnEngineThePlaceholderStaysAndSaysSoOnce) {
  box_.Write("Browser Engine", "a file where the engine's folder should be");
  ASSERT_TRUE(toolkit_->LoadWindow(BrowseWindow()));
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(failures_, std::vector<std::string>{}) << "reported once the main loop runs";
  toolkit_->SetText(kWindow, kBrowser, Property::kAddress, "http://www.example.com/");
  EXPECT_EQ(toolkit_->GetText(kWindow, kBrowser, Property::kAddress), "http://www.example.com/");
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_,
            std::vector<std::string>{"未能保存到缓存:  (the web engine could not start)"});
  EXPECT_TRUE(toolkit_->IsLoaded(kWindow));
}

}  // namespace
}  // namespace lanzhou
