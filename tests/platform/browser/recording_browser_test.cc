// The browser control's behaviour in a real window: its title and status text, its silence,
// its cookies and engine data, failures to store, and the engine's caches kept out of the way.
#include "platform/browser/recording_browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/browser_texts.h"
#include "platform/browser/engine_folder.h"
#include "platform/urlcache/url_cache_writer.h"
#include "tests/platform/browser/browser_window.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/file_tree.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"
#include "tests/support/test_site.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::BrowserWindow;
using testing::RecordsOf;
using testing::RunUntil;
using testing::TestSite;

// Whether any file below `folder` holds exactly `content`.
bool HoldsFile(const fs::path& folder, const std::string& content) {
  for (const auto& [path, bytes] : testing::FilesBelow(folder)) {
    if (bytes == content) return true;
  }
  return false;
}

// `size` bytes that no image decoder makes sense of, NUL bytes among them.
std::string Garbage(size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

// The views' folders in EngineDataLocation() (a folder still being made is not one yet).
std::vector<fs::path> ViewFolders() {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(EngineDataLocation())) {
    if (entry.is_directory() && entry.path().filename().string()[0] != '.') {
      folders.push_back(entry.path());
    }
  }
  return folders;
}

// The engine's network processes that run now: children of this process (the engine starts
// one for each web context; it ends once its context is gone).
std::set<int> EngineNetworkProcesses() {
  std::set<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    std::getline(file, stat);
    // "PID (NAME) STATE PARENT ...": the name may hold blanks and parentheses.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) {
      continue;
    }
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent) != 2) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    if (parent == getpid() && state != 'Z' && name.rfind("WebKitNetwork", 0) == 0) {
      pids.insert(std::stoi(entry.path().filename().string()));
    }
  }
  return pids;
}

class RecordingBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::KeepBrowserInSandbox(env, box);
    cache = box.Native("cache");
  }

  testing::Sandbox box;
  testing::ScopedEnv env;
  TestSite site;
  fs::path cache;
};

TEST_F(RecordingBrowserTest, TitleAndStatusTextFollowThePageAndThePointer) {
  BrowserWindow window(cache);
  RecordingBrowser& browser = window.browser();
  std::vector<std::string> titles, statuses, loads;
  browser.OnLoadStarted([&](const std::string& a) { loads.push_back("started " + a); });
  browser.OnLoadFinished([&](const std::string& a) { loads.push_back("finished " + a); });
  browser.OnTitleChanged([&](const std::string& t) { titles.push_back(t); });
  browser.OnStatusTextChanged([&](const std::string& s) { statuses.push_back(s); });
  ASSERT_TRUE(window.Load(site.Address("/"), TestSite::kReadyScript));
  ASSERT_TRUE(RunUntil([&] { return browser.title() == "Test site home"; }));
  EXPECT_EQ(titles.back(), "Test site home");
  EXPECT_EQ(browser.status_text(), kBrowserDone);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front().rfind("正在打开 " + site.Address("/"), 0), 0u) << statuses.front();
  EXPECT_EQ(loads, (std::vector<std::string>{"started " + site.Address("/"),
                                             "finished " + site.Address("/")}));

  // The link under the pointer, then the load's state again once the pointer leaves it.
  ASSERT_TRUE(window.MovePointer(100, 100));
  ASSERT_TRUE(RunUntil([&] { return browser.status_text() == site.Address("/login.htm"); }));
  EXPECT_EQ(statuses.back(), site.Address("/login.htm"));
  ASSERT_TRUE(window.MovePointer(900, 650));
  ASSERT_TRUE(RunUntil([&] { return browser.status_text() == kBrowserDone; }));
  EXPECT_EQ(statuses.back(), kBrowserDone);

  // A page without a title of its own reports an empty one.
  site.Add("/untitled.htm", "text/html", "<html><body>no title</body></html>");
  ASSERT_TRUE(window.Load(site.Address("/untitled.htm")));
  ASSERT_TRUE(RunUntil([&] { return browser.title().empty(); }));
  EXPECT_EQ(titles.back(), "");
}

TEST_F(RecordingBrowserTest, PageDialogsAndPermissionRequestsShowNothing) {
  site.Add("/silent.htm", "text/html",
           "<html><body><script>\n"
           "var c = confirm('sure?');\n"
           "var p = prompt('name?', 'default');\n"
           "alert('hello');\n"
           "document.title = 'confirm=' + c + ' prompt=' + p;\n"
           "Notification.requestPermission().then(function (n) {\n"
           "  document.title += ' notification=' + n; });\n"
           "</script></body></html>");
  BrowserWindow window(cache);
  window.browser().Navigate(site.Address("/silent.htm"));
  // A dialog would hold the script up at its first line.
  ASSERT_TRUE(RunUntil([&] {
    return window.browser().title() == "confirm=false prompt=null notification=denied";
  })) << window.browser().title();
  GList* toplevels = gtk_window_list_toplevels();
  int shown = 0;
  for (GList* l = toplevels; l; l = l->next) shown += gtk_widget_get_mapped(GTK_WIDGET(l->data));
  g_list_free(toplevels);
  EXPECT_EQ(shown, 1) << "no window besides the test's own";
}

TEST_F(RecordingBrowserTest, AResponseThatCannotBeStoredIsReported) {
  CacheStatus status;
  auto other = UrlCacheWriter::Open(cache, &status);  // holds the cache
  ASSERT_TRUE(other) << status.message;
  BrowserWindow window(cache, true, std::chrono::milliseconds(0));
  RecordingBrowser& browser = window.browser();
  std::vector<StoreFailure> failures;
  browser.OnStoreFailed([&](const StoreFailure& f) { failures.push_back(f); });
  ASSERT_TRUE(window.Load(site.Address("/login.htm")));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].address, site.Address("/login.htm"));
  EXPECT_NE(browser.cache_error(), "");
  EXPECT_EQ(failures[0].reason, browser.cache_error());
  EXPECT_EQ(browser.stores_failed(), 1u);
  EXPECT_EQ(StoreFailureText(failures[0]),
            "未能保存到缓存: " + site.Address("/login.htm") + " (" + browser.cache_error() + ")");
  other.reset();
  EXPECT_EQ(RecordsOf(cache, site.Address("/login.htm")), 0u);
}

TEST_F(RecordingBrowserTest, TheCacheIsHeldOnlyWhileThereIsSomethingToWrite) {
  BrowserWindow window(cache);
  RecordingBrowser& browser = window.browser();
  ASSERT_TRUE(window.Load(site.Address("/"), TestSite::kReadyScript));
  CacheStatus status;
  auto other = UrlCacheWriter::Open(cache, &status);
  ASSERT_TRUE(other) << "an idle browser lets the cache go: " << status.message;

  // While another writer holds it, the browser's stores wait for their turn.
  browser.Navigate(site.Address("/login.htm"));
  ASSERT_TRUE(
      RunUntil([&] { return !browser.page_loading() && browser.resources_loading() == 0; }));
  EXPECT_EQ(browser.stores_pending(), 1u);
  other.reset();
  ASSERT_TRUE(RunUntil([&] { return browser.stores_pending() == 0; }));
  EXPECT_EQ(browser.stores_failed(), 0u);
  EXPECT_EQ(browser.cache_error(), "");
  window.Close();
  EXPECT_EQ(RecordsOf(cache, site.Address("/login.htm")), 1u);
  EXPECT_EQ(RecordsOf(cache, site.Address("/img/big.gif")), 1u);
}

// The page's fetch() answer arrives whole, but the engine keeps no body for it, and the second
// fetch of it is held by the server. A view that may not wait for it when it finishes reports
// it, stores nothing for it, and has stored the rest.
TEST_F(RecordingBrowserTest, ABodyNotFetchedAgainInTimeIsReportedWhenTheViewFinishes) {
  testing::TestServer server;
  server.Serve("/page.htm",
               "<html><body><script>fetch('/data.json').then(function (r) { return r.text(); })"
               ".then(function (t) { document.title = t; });</script></body></html>");
  server.Serve("/data.json", "[1]");
  RecordingBrowser::Options options;
  options.cache_folder = cache;
  options.refetch_wait = std::chrono::milliseconds(0);
  BrowserWindow window(options);
  RecordingBrowser& browser = window.browser();
  std::vector<StoreFailure> failures;
  browser.OnStoreFailed([&](const StoreFailure& f) { failures.push_back(f); });
  browser.Navigate(server.Address("/page.htm"));
  // The browser's second fetch cannot start before this main loop serves it again.
  ASSERT_TRUE(RunUntil([&] { return server.Requests("/data.json") >= 1; }));
  server.ServeHeld("/data.json", "[2]");
  ASSERT_TRUE(RunUntil([&] {
    return server.Requests("/data.json") >= 2 && browser.stores_done() == 1 &&
           browser.title() == "[1]";
  }));
  EXPECT_EQ(browser.stores_pending(), 1u);
  window.Close();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].address, server.Address("/data.json"));
  EXPECT_EQ(failures[0].reason, "the view closed before the body was fetched again");
  EXPECT_EQ(RecordsOf(cache, server.Address("/data.json")), 0u);
  EXPECT_EQ(RecordsOf(cache, server.Address("/page.htm")), 1u);
}

// A page long-polls and shows a sub-frame whose body trickles without end: the first poll is
// answered at once but its second fetch (the engine keeps no body of it) is held, a second
// poll is held from the start, and the sub-frame never ends. Finishing the view takes a short
// bound, not as long as the server holds them, and reports each of them as not stored.
TEST_F(RecordingBrowserTest, FinishingIsBoundedAndReportsWhatWasStillUnderWay) {
  testing::TestServer server;
  server.Serve("/page.htm",
               "<html><body><iframe src='/slow.htm'></iframe><script>\n"
               "function poll(target) { var x = new XMLHttpRequest(); x.open('GET', target);\n"
               "  x.onload = function () { document.title = 'polled'; poll('/wait'); };\n"
               "  x.send(); }\n"
               "poll('/poll');</script></body></html>");
  server.Serve("/poll", "first poll");
  server.ServeSilent("/wait");
  server.ServeTrickle("/slow.htm", 16, std::chrono::milliseconds(100));
  BrowserWindow window(cache);
  RecordingBrowser& browser = window.browser();
  std::vector<StoreFailure> failures;
  browser.OnStoreFailed([&](const StoreFailure& f) { failures.push_back(f); });
  // The browser follows each load from the view's resource-load-started on; a handler connected
  // after its own learns of a load once the browser follows it.
  std::vector<std::string> started;
  g_signal_connect(window.view(), "resource-load-started",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                  gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(
                         webkit_web_resource_get_uri(resource));
                   }),
                   &started);
  auto began = [&](const std::string& target) {
    return std::count(started.begin(), started.end(), server.Address(target)) > 0;
  };
  browser.Navigate(server.Address("/page.htm"));
  // The browser's second fetch cannot start before this main loop serves it again.
  ASSERT_TRUE(RunUntil([&] { return server.Requests("/poll") >= 1; }));
  server.ServeHeld("/poll", "second poll");
  ASSERT_TRUE(RunUntil([&] {
    return server.Requests("/poll") >= 2 && server.Requests("/wait") >= 1 &&
           server.Requests("/slow.htm") >= 1 && began("/wait") && began("/slow.htm") &&
           browser.stores_done() >= 1 && browser.stores_pending() == 1;
  })) << "polls "
      << server.Requests("/poll") << ", waits " << server.Requests("/wait") << ", frames "
      << server.Requests("/slow.htm") << ", wait began " << began("/wait") << ", frame began "
      << began("/slow.htm") << ", stores done " << browser.stores_done() << ", pending "
      << browser.stores_pending();
  EXPECT_TRUE(failures.empty());

  const auto start = std::chrono::steady_clock::now();
  window.Close();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5)) << "not as long as the server holds the answers";

  std::set<std::pair<std::string, std::string>> reported;
  for (const StoreFailure& f : failures) reported.insert({f.address, f.reason});
  EXPECT_EQ(reported,
            (std::set<std::pair<std::string, std::string>>{
                {server.Address("/poll"), "the view closed before the body was fetched again"},
                {server.Address("/wait"), "the view closed before it was loaded whole"},
                {server.Address("/slow.htm"), "the view closed before it was loaded whole"}}));
  EXPECT_EQ(failures.size(), reported.size()) << "each once";
  EXPECT_EQ(RecordsOf(cache, server.Address("/page.htm")), 1u);
  for (const char* target : {"/poll", "/wait", "/slow.htm"}) {
    EXPECT_EQ(RecordsOf(cache, server.Address(target)), 0u) << target;
  }
}

// The page's web process ends while it loads: its loads will never end, so the browser forgets
// them (reporting the ones it would have stored) and is idle again, and a new page loads and
// counts as ever.
TEST_F(RecordingBrowserTest, AnEndedWebProcessLeavesNoLoadCountedForever) {
  testing::TestServer server;
  server.Serve("/page.htm", "<html><body><img src='/wait.png'><p>page</p></body></html>");
  server.ServeSilent("/wait.png");
  server.Serve("/next.htm", "<html><body><p>next</p></body></html>");
  BrowserWindow window(cache);
  RecordingBrowser& browser = window.browser();
  std::vector<StoreFailure> failures;
  browser.OnStoreFailed([&](const StoreFailure& f) { failures.push_back(f); });
  browser.Navigate(server.Address("/page.htm"));
  ASSERT_TRUE(RunUntil(
      [&] { return server.Requests("/wait.png") >= 1 && browser.resources_loading() >= 1; }));
  webkit_web_view_terminate_web_process(window.view());
  ASSERT_TRUE(RunUntil([&] { return browser.idle(); }))
      << browser.resources_loading() << " loading, page loading " << browser.page_loading();
  // The image never came; the page itself may not have counted as loaded yet either when its
  // process ended (on a busy machine), and is then reported too.
  std::set<std::string> reported;
  for (const StoreFailure& f : failures) {
    reported.insert(f.address);
    EXPECT_EQ(f.reason, "the page's web process ended before it was loaded whole");
  }
  EXPECT_TRUE(reported.count(server.Address("/wait.png")));
  reported.erase(server.Address("/page.htm"));
  EXPECT_EQ(reported, std::set<std::string>{server.Address("/wait.png")});
  const size_t reported_before = failures.size();

  browser.Navigate(server.Address("/next.htm"));
  ASSERT_TRUE(RunUntil([&] { return server.Requests("/next.htm") >= 1 && browser.idle(); }));
  window.Close();
  EXPECT_EQ(RecordsOf(cache, server.Address("/next.htm")), 1u);
  EXPECT_EQ(failures.size(), reported_before) << "nothing more reported";
}

// Images whose first bytes are right and the rest garbage: the engine cannot decode them, but
// the server sent them whole, so they are stored as sent.
TEST_F(RecordingBrowserTest, ImagesTheEngineCannotDecodeAreStoredAsSent) {
  const struct {
    const char* path;
    const char* type;
    std::string body;
  } images[] = {
      {"/broken.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + Garbage(3000)},
      {"/broken.jpg", "image/jpeg", std::string("\xff\xd8\xff\xe0", 4) + Garbage(3000)},
      {"/broken.gif", "image/gif", "GIF89a" + Garbage(500)},
  };
  std::string page = "<html><body>";
  for (const auto& image : images) {
    site.Add(image.path, image.type, image.body);
    page += std::string("<img src='") + image.path + "'>";
  }
  site.Add("/broken.htm", "text/html", page + "</body></html>");
  BrowserWindow window(cache);
  ASSERT_TRUE(window.Load(site.Address("/broken.htm")));
  const size_t failed = window.browser().stores_failed();
  window.Close();
  for (const auto& image : images) {
    SCOPED_TRACE(image.path);
    EXPECT_GE(site.Requests(image.path), 1);
    EXPECT_EQ(RecordsOf(cache, site.Address(image.path)), 1u);
    EXPECT_TRUE(HoldsFile(cache, image.body));
  }
  EXPECT_EQ(failed, 0u);
}

TEST_F(RecordingBrowserTest, TheEnginesCachesDoNotOutliveTheView) {
  for (int visit = 1; visit <= 2; ++visit) {
    BrowserWindow window(cache);
    ASSERT_TRUE(window.Load(site.Address("/"), TestSite::kReadyScript));
    ASSERT_TRUE(window.Load(site.Address("/login.htm")));
    ASSERT_TRUE(window.Load(site.Address("/"), TestSite::kReadyScript));
    // Each view loads from the server, once; within a view, what its caches serve was
    // recorded when it was loaded.
    for (const char* path : {"/", "/css/site.css", "/img/logo.gif", "/img/big.gif"}) {
      EXPECT_EQ(site.Requests(path), visit) << path;
    }
    EXPECT_EQ(window.browser().stores_failed(), 0u);
  }
  EXPECT_EQ(RecordsOf(cache, site.Address("/img/logo.gif")), 1u) << "the later copy replaces";
  EXPECT_EQ(RecordsOf(cache, site.Address("/data/list.json")), 1u);
}

// Each view keeps the engine's data in a folder of its own, which a view starting beside it
// leaves alone. The folder goes with the view; but the engine's network process may still write
// into it for a while, so what it wrote there afterwards, like a folder left by a process that
// ended, is removed when a later view starts.
TEST_F(RecordingBrowserTest, CookiesLastWhileTheViewLivesAndStayInItsOwnFolder) {
  const std::string members_only = "document.body.textContent.indexOf('Only for members') >= 0";
  box.Write("Browser Engine/1-0/data/cookies.sqlite", "no view holds this folder");
  std::set<int> network;
  fs::path own;
  {
    BrowserWindow window(cache);
    const std::vector<fs::path> folders = ViewFolders();
    ASSERT_EQ(folders.size(), 1u) << "the folder no view held is gone";
    own = folders[0];
    ASSERT_TRUE(window.Load(site.Address("/login.htm")));
    testing::RunScript(window.view(), "document.forms[0].submit()");
    ASSERT_TRUE(window.WaitForPage(site.Address("/members.htm"), members_only));
    {
      BrowserWindow beside(cache);
      EXPECT_EQ(ViewFolders().size(), 2u) << "a live view's folder is left alone";
    }
    ASSERT_TRUE(window.Load(site.Address("/")));
    ASSERT_TRUE(window.Load(site.Address("/members.htm"), members_only)) << "still logged in";
    EXPECT_FALSE(fs::is_empty(own / "data"));
    network = EngineNetworkProcesses();
    EXPECT_FALSE(network.empty());
  }
  EXPECT_FALSE(fs::exists(box.Native("home/.local/share/webkitgtk")));
  EXPECT_FALSE(fs::exists(box.Native("home/.cache/webkitgtk")));

  // Once the engine processes that served the views have ended, nothing writes there any more.
  ASSERT_TRUE(RunUntil([&] {
    const std::set<int> now = EngineNetworkProcesses();
    return std::none_of(network.begin(), network.end(), [&](int pid) { return now.count(pid); });
  }));
  BrowserWindow next(cache);
  const std::vector<fs::path> folders = ViewFolders();
  ASSERT_EQ(folders.size(), 1u) << "only the new view's own";
  EXPECT_NE(folders[0], own);
  ASSERT_TRUE(next.Load(site.Address("/members.htm"),
                        "document.body.textContent.indexOf('Log in first') >= 0"))
      << "a new view starts without the cookie";
}

TEST_F(RecordingBrowserTest, BrowsingWithoutRecordingLeavesTheCacheAlone) {
  {
    BrowserWindow window(cache, /*record=*/false);
    ASSERT_TRUE(window.Load(site.Address("/"), TestSite::kReadyScript));
    EXPECT_EQ(window.browser().stores_done(), 0u);
  }
  EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace lanzhou
