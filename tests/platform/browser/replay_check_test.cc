// The check of a copy in the engine's hidden views: a copy whose scripts ask for a JSON file the
// copy lacks and for an image on a second server of 127.0.0.1 (the live web, as far as the copy
// is concerned), beside faults the static check finds by itself. The engine finds what the
// scripts ask for and the merged result names every fault once; a clean copy gives nothing.
// The check runs on a thread of the test while this thread serves the main loop, as in the
// programs.
#include "platform/browser/replay_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "report/engine_check.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

using report::CheckResult;
using report::Finding;

std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.page + " | " + f.path + " | " + f.address);
  return out;
}

class ReplayCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::KeepBrowserInSandbox(env, box);
    box.Write("WWW.map", "lanzhou address map 1\nhost\tsite.test\n");
    live.Serve("/live.png", "not really a picture", 200, "Content-Type: image/png\r\n");
  }

  // The static check, then the engine's on a thread of its own with one or two views.
  CheckResult Check(int views) {
    CheckResult result = report::CheckCopy(box.Native("WWW"));
    std::atomic<bool> done{false}, stop{false};
    std::thread check([&] {
      std::vector<std::unique_ptr<report::PageOpener>> owned;
      std::vector<report::PageOpener*> openers;
      for (int i = 0; i < views; ++i) {
        std::string reason;
        owned.push_back(OpenReplayPageOpener(&reason));
        EXPECT_NE(owned.back(), nullptr) << reason;
        if (owned.back()) openers.push_back(owned.back().get());
      }
      report::EngineLimits limits;
      limits.page_time_limit = std::chrono::seconds(30);
      EXPECT_TRUE(report::CheckInEngine(box.Native("WWW"), openers, result, limits, stop));
      owned.clear();
      done = true;
    });
    const bool ended = testing::RunUntil([&] { return done.load(); }, 180);
    stop = true;
    while (!done) testing::RunUntil([&] { return done.load(); }, 1);
    check.join();
    EXPECT_TRUE(ended);
    return result;
  }

  testing::Sandbox box;
  testing::ScopedEnv env;
  testing::TestServer live;
};

TEST_F(ReplayCheckTest, FindsWhatScriptsRequestAndNamesEveryFaultOnce) {
  box.Write("WWW/index.htm",
            "<html><body><img src=\"gone.png\"><a href=\"absent.htm\">absent</a>\n"
            "<img src=\"http://cdn.test/x.png\">\n"
            "<script src=\"js/fetch.js\"></script><script src=\"js/picture.js\"></script>\n"
            "</body></html>\n");
  box.Write("WWW/js/fetch.js", "fetch('/data/' + 'missing.json').catch(() => {});\n");
  box.Write("WWW/js/picture.js", "const picture = new Image();\npicture.src = '" +
                                     live.Address("/live.png") +
                                     "';\n"
                                     "document.body.appendChild(picture);\n");
  const CheckResult result = Check(1);

  EXPECT_EQ(Describe(result.missing),
            (std::vector<std::string>{
                "index.htm | gone.png | http://site.test/gone.png",
                "index.htm | absent.htm | http://site.test/absent.htm",
                "index.htm | data/missing.json | http://site.test/data/missing.json"}));
  ASSERT_EQ(result.missing.size(), 3u);
  EXPECT_EQ(result.missing[2].found_in, report::kScriptRequest);
  EXPECT_EQ(Describe(result.live),
            (std::vector<std::string>{"index.htm |  | http://cdn.test/x.png",
                                      "index.htm |  | " + live.Address("/live.png")}));
  ASSERT_EQ(result.live.size(), 2u);
  EXPECT_EQ(result.live[1].found_in, report::kScriptRequest);
  EXPECT_EQ(result.engine_pages, 1);
  EXPECT_EQ(result.engine_pages_not_checked, 0);
}

TEST_F(ReplayCheckTest, AScriptThatLoadsWhatTheCopyHoldsLeavesNothingToReport) {
  for (const char* page : {"index.htm", "a.htm", "sub/b.htm"}) {
    box.Write(std::string("WWW/") + page,
              "<html><body><script src=\"/js/app.js\"></script>"
              "<a href=\"/a.htm\">a</a></body></html>\n");
  }
  box.Write("WWW/js/app.js",
            "fetch('/data/here.json');\nconst picture = new Image();\n"
            "picture.src = '/img/here.png';\ndocument.body.appendChild(picture);\n");
  box.Write("WWW/data/here.json", "{}");
  box.Write("WWW/img/here.png", "png");
  const CheckResult result = Check(2);
  EXPECT_EQ(Describe(result.missing), std::vector<std::string>{});
  EXPECT_EQ(Describe(result.live), std::vector<std::string>{});
  EXPECT_EQ(result.engine_pages, 3);
}

// What a page asks for only once it has rendered (an animation frame) or has been scrolled to its
// end (an intersection observer) is seen although the check's views are never drawn, and every
// page that asks for what the copy lacks shows it, the second page of a view as the first: the
// engine's caches keep what the pages share, never a failure.
TEST_F(ReplayCheckTest, EachPageShowsWhatItAsksForOnceRenderedAndScrolled) {
  for (const char* page : {"a.htm", "b.htm"}) {
    box.Write(std::string("WWW/") + page,
              "<html><head><link rel=\"stylesheet\" href=\"/css/site.css\"></head><body>"
              "<img src=\"/img/logo.png\"><div style=\"height: 4000px\">tall</div>"
              "<p id=\"end\">end</p><script src=\"/js/app.js\"></script></body></html>\n");
  }
  box.Write("WWW/css/site.css", "body { color: #333 }\n");
  box.Write("WWW/img/logo.png", "png");
  box.Write("WWW/js/app.js",
            "requestAnimationFrame(() => fetch('/data/' + 'frame.json').catch(() => {}));\n"
            "new IntersectionObserver((entries) => {\n"
            "  if (!entries[0].isIntersecting) return;\n"
            "  const below = new Image();\n"
            "  below.src = '/img/' + 'below.png';\n"
            "  document.body.appendChild(below);\n"
            "}).observe(document.getElementById('end'));\n");
  const CheckResult result = Check(1);
  // Each missing path is one entry, under the page that asked first, counted on every page
  // that asked for it: the second page asked too.
  EXPECT_EQ(Describe(result.missing),
            (std::vector<std::string>{"a.htm | data/frame.json | http://site.test/data/frame.json",
                                      "a.htm | img/below.png | http://site.test/img/below.png"}));
  for (const Finding& f : result.missing) EXPECT_EQ(f.pages, 2) << f.path;
  EXPECT_EQ(Describe(result.live), std::vector<std::string>{});
  EXPECT_EQ(result.engine_pages, 2);
}

}  // namespace
}  // namespace lanzhou
