#include "frame/start_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/main_window_controls.h"
#include "frame/main_window_handlers.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"

namespace lanzhou {
namespace {

namespace mw = main_window;

// What happened during one click, in order: each message with the address box at that moment,
// and each outside step with the Start button's state at that moment.
class StartHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tk_.LoadWindow(MainWindowLayout()));
    tk_.SetMessageAnswerer([this](const Text& text) {
      // The user reads the message and presses OK.
      trace_.push_back("message " + Utf8FromGbk(text) + " | " + AddressNow());
    });
    actions_.stop_preview_server = Recorder("stop preview server");
    actions_.clear_browser_cache = Recorder("clear cache");
    actions_.show_capture_window = Recorder("capture window");
    actions_.start_capture_run = Recorder("capture run");
    actions_.open_site_folder = Recorder("open folder");
    BindMainWindowHandlers(tk_, actions_);
  }

  std::string AddressNow() {
    return Utf8FromGbk(tk_.GetText(mw::kName, mw::kAddressBox, Property::kText));
  }

  std::function<void()> Recorder(const std::string& step) {
    return [this, step] {
      bool disabled = tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled);
      trace_.push_back(step + " | " + AddressNow() + " | " + (disabled ? "disabled " : "enabled ") +
                       Utf8FromGbk(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption)));
    };
  }

  void Click(const std::string& typed) {
    tk_.SetText(mw::kName, mw::kAddressBox, Property::kText, GbkFromUtf8(typed));
    tk_.Click(mw::kName, mw::kStartButton);
  }

  HeadlessToolkit tk_;
  FrameActions actions_;
  std::vector<std::string> trace_;
};

const std::string kNoDot = "请输入正确的域名!";
const std::string kHttp = "请在域名前加上 http://。现在自动为您加上";
const std::string kWww = "顶级域名请加WWW。现在自动为您加上";

// The messages a click shows, each with the address the box holds while it is shown (the
// rewrite follows the message), the address once completed, and the address the capture
// window and the run get, lower-cased.
struct Case {
  std::string typed;
  std::vector<std::string> messages;
  std::string completed;
  std::string address;
};

const Case kCases[] = {
    // A host with a single dot and no scheme: both messages.
    {"example.com",
     {kHttp + " | example.com", kWww + " | http://example.com"},
     "http://www.example.com",
     "http://www.example.com"},
    // Two dots and no scheme: one message.
    {"www.example.com",
     {kHttp + " | www.example.com"},
     "http://www.example.com",
     "http://www.example.com"},
    // Scheme, one dot in the host, one in the path: no message, no "www.".
    {"http://example.com/a/b.htm", {}, "http://example.com/a/b.htm", "http://example.com/a/b.htm"},
    {"http://example.com",
     {kWww + " | http://example.com"},
     "http://www.example.com",
     "http://www.example.com"},
    // The scheme in capitals is no scheme: both messages, then the whole text lower-cased.
    {"HTTP://Example.com",
     {kHttp + " | HTTP://Example.com", kWww + " | http://HTTP://Example.com"},
     "http://www.HTTP://Example.com",
     "http://www.http://example.com"},
    {"HTTP://WWW.Example.COM",
     {kHttp + " | HTTP://WWW.Example.COM"},
     "http://HTTP://WWW.Example.COM",
     "http://http://www.example.com"},
    // "http://" later in the text passes the scheme check.
    {"www.Example.com/?u=http://x",
     {},
     "www.Example.com/?u=http://x",
     "www.example.com/?u=http://x"},
    {"example.com/?u=http://x",
     {kWww + " | example.com/?u=http://x"},
     "http://www.example.com/?u=x",
     "http://www.example.com/?u=x"},
    // Secure addresses keep their scheme.
    {"https://example.com",
     {kWww + " | https://example.com"},
     "https://www.example.com",
     "https://www.example.com"},
    {"https://www.example.com", {}, "https://www.example.com", "https://www.example.com"},
    {"https://example.com/a/b.htm",
     {},
     "https://example.com/a/b.htm",
     "https://example.com/a/b.htm"},
    {"https://example.com/a/b",
     {kWww + " | https://example.com/a/b"},
     "https://www.example.com/a/b",
     "https://www.example.com/a/b"},
    {"https://Example.COM/Path",
     {kWww + " | https://Example.COM/Path"},
     "https://www.Example.COM/Path",
     "https://www.example.com/path"},
    {"https://example.com/?r=http://x",
     {kWww + " | https://example.com/?r=http://x"},
     "https://www.example.com/?r=x",
     "https://www.example.com/?r=x"},
    {"HTTPS://Example.com",
     {kHttp + " | HTTPS://Example.com", kWww + " | http://HTTPS://Example.com"},
     "http://www.HTTPS://Example.com",
     "http://www.https://example.com"},
    {"HTTPS://WWW.Example.COM",
     {kHttp + " | HTTPS://WWW.Example.COM"},
     "http://HTTPS://WWW.Example.COM",
     "http://https://www.example.com"},
    // An http address with a secure one in its query keeps that one, as it always did.
    {"http://example.com/?r=https://x",
     {kWww + " | http://example.com/?r=https://x"},
     "http://www.example.com/?r=https://x",
     "http://www.example.com/?r=https://x"},
};

TEST_F(StartHandlerTest, CompletesTheAddressWithItsMessagesInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    trace_.clear();
    tk_.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, false);
    tk_.SetText(mw::kName, mw::kStartButton, Property::kCaption, texts::kStartCaption);
    Click(c.typed);
    std::vector<std::string> expected;
    for (const std::string& m : c.messages) expected.push_back("message " + m);
    // The server is stopped before lower-casing; the rest sees the final address.
    expected.push_back("stop preview server | " + c.completed + " | enabled ①.开始偷网页");
    expected.push_back("clear cache | " + c.address + " | disabled 正在清除缓存..");
    expected.push_back("capture window | " + c.address + " | disabled 正在获取..");
    expected.push_back("capture run | " + c.address + " | disabled 正在获取..");
    EXPECT_EQ(trace_, expected);
    EXPECT_EQ(AddressNow(), c.address);
  }
}

TEST_F(StartHandlerTest, AnAddressWithoutADotIsRefusedAndNothingElseHappens) {
  for (const char* typed : {"localhost", "http://intranet/", ""}) {
    SCOPED_TRACE(typed);
    trace_.clear();
    Click(typed);
    EXPECT_EQ(trace_, std::vector<std::string>{"message " + kNoDot + " | " + typed});
    EXPECT_EQ(AddressNow(), typed);
    EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
    EXPECT_EQ(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kStartCaption);
  }
}

TEST_F(StartHandlerTest, ADisabledStartButtonIgnoresClicks) {
  tk_.SetFlag(mw::kName, mw::kStartButton, Property::kDisabled, true);
  Click("example.com");
  EXPECT_TRUE(trace_.empty());
}

// Another instance's capture holds the browser cache: once the address is checked, the click
// says so and does nothing else; a refused address does not even ask for the cache. Once the
// cache is free the same click starts as usual.
TEST_F(StartHandlerTest, ABusyBrowserCacheIsSaidAndNothingElseHappens) {
  bool busy = true;
  actions_.hold_browser_cache = [&] {
    trace_.push_back("hold cache");
    return !busy;
  };
  BindMainWindowHandlers(tk_, actions_);
  const std::string message = "message 另一个程序正在使用浏览器缓存获取网站，请等它完成后再开始。";
  const struct {
    const char* typed;
    std::vector<std::string> trace;
  } cases[] = {
      {"http://www.example.com/", {"hold cache", message + " | http://www.example.com/"}},
      {"www.example.com",
       {"message " + kHttp + " | www.example.com", "hold cache",
        message + " | http://www.example.com"}},
      {"localhost", {"message " + kNoDot + " | localhost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    trace_.clear();
    Click(c.typed);
    EXPECT_EQ(trace_, c.trace);
    EXPECT_FALSE(tk_.GetFlag(mw::kName, mw::kStartButton, Property::kDisabled));
    EXPECT_EQ(tk_.GetText(mw::kName, mw::kStartButton, Property::kCaption), texts::kStartCaption);
  }
  busy = false;
  trace_.clear();
  Click("http://www.example.com/");
  ASSERT_EQ(trace_.size(), 5u);
  EXPECT_EQ(trace_[0], "hold cache");
  EXPECT_EQ(trace_[4], "capture run | http://www.example.com/ | disabled 正在获取..");
}

TEST(AddWwwTest, PutsBackTheAddressesOwnScheme) {
  struct {
    const char* address;
    const char* result;
  } cases[] = {
      {"http://example.com", "http://www.example.com"},
      {"https://example.com", "https://www.example.com"},
      {"http://a.com/?https://b", "http://www.a.com/?https://b"},
      {"https://a.com/?http://b", "https://www.a.com/?b"},
      {"a.com/?https://b", "https://www.a.com/?b"},
      {"a.com", "http://www.a.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddWww(c.address), c.result) << c.address;
}

}  // namespace
}  // namespace lanzhou
