// The pages of an archive are the documents the browser opened as pages: the recorder marks the
// view's main-frame documents in the cache, and a frame's document or an image is no page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/cache_entries.h"
#include "archive/cache_warc.h"
#include "tests/platform/browser/browser_window.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

TEST(RecordedPagesTest, OnlyTheMainFrameDocumentsArePages) {
  testing::Sandbox box;
  testing::ScopedEnv env;
  testing::KeepBrowserInSandbox(env, box);
  testing::TestServer server;
  server.Serve("/",
               "<html><body><iframe src=\"/frame.htm\"></iframe><img src=\"/a.gif\">"
               "</body></html>");
  server.Serve("/frame.htm", "<html><body>in a frame</body></html>");
  server.Serve("/a.gif", "GIF89a");
  server.Serve("/next.htm", "<html><body>next</body></html>");
  const std::string cache = box.Native("cache");
  {
    testing::BrowserWindow window(cache);
    ASSERT_TRUE(window.Load(server.Address("/")));
    ASSERT_TRUE(window.Load(server.Address("/next.htm")));
    window.Close();
  }
  CacheEntries entries;
  std::string error;
  ASSERT_TRUE(ReadCacheEntries(cache, &entries, &error)) << error;
  std::vector<std::string> recorded;
  for (const CacheEntry& e : entries.entries) recorded.push_back(e.address);
  ASSERT_EQ(entries.entries.size(), 4u) << ::testing::PrintToString(recorded);
  WarcResult result;
  ASSERT_TRUE(WriteCacheWarc(entries, {server.Address("/"), "test", "x.warc.gz"},
                             box.Native("x.warc.gz"), &result, &error))
      << error;
  std::vector<std::string> pages;
  for (const ArchivedPage& page : result.pages) pages.push_back(page.url);
  EXPECT_EQ(pages, (std::vector<std::string>{server.Address("/"), server.Address("/next.htm")}));
}

}  // namespace
}  // namespace lanzhou
