// The engine's part of the check with page openers of the test's own, which answer each page
// with the requests a browser would have made: how those requests become findings, merged
// once each with the static check's; the page cap; the stop; openers side by side.
#include "report/engine_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

using std::chrono::milliseconds;

// Answers each page with requests made of its table: "=" + path is a request to the private
// server that succeeded, "!" + path one that failed, anything else an address as it stands.
class TableOpener : public PageOpener {
 public:
  // The table maps a page path, relative to the site root, to its entries. When stop_after_first
  // is given, it is set to true at the end of every Open, so a stop is raised once the first page
  // has been opened.
  explicit TableOpener(std::map<std::string, std::vector<std::string>> table,
                       std::atomic<bool>* stop_after_first = nullptr)
      : table_(std::move(table)), stop_after_first_(stop_after_first) {}

  PageOpening Open(const std::string& address, milliseconds, const std::atomic<bool>&) override {
    const size_t path_start = address.find('/', std::string("http://").size());
    const std::string origin = address.substr(0, path_start);
    const std::string page = address.substr(path_start + 1);
    {
      // Openers run side by side, so the record of opened pages is guarded. The tests read it only
      // after the check has returned.
      std::lock_guard<std::mutex> lock(mutex_);
      opened.push_back(page);
    }
    PageOpening opening;
    opening.opened = true;
    // The page's own request comes first, as a browser would fetch it, with status 200 and not
    // failed.
    opening.requests.push_back({address, 200, false});
    // operator[] gives an empty list for a page not in the table, so such a page yields only its
    // own request.
    for (const std::string& entry : table_[page]) {
      if (entry[0] == '=') opening.requests.push_back({origin + entry.substr(1), 200, false});
      if (entry[0] == '!') opening.requests.push_back({origin + entry.substr(1), 404, true});
      // An unmarked entry is passed on with status 0 and not failed. It stands for a request to
      // another host or a data: or blob: address.
      if (entry[0] != '=' && entry[0] != '!') opening.requests.push_back({entry, 0, false});
    }
    if (stop_after_first_) *stop_after_first_ = true;
    return opening;
  }

  // This is public so the tests can read which pages this opener was handed, in the order it got
  // them.
  std::mutex mutex_;
  std::vector<std::string> opened;

 private:
  std::map<std::string, std::vector<std::string>> table_;
  std::atomic<bool>* stop_after_first_;
};

// Flattens findings to page, reference, path, address and where each was found, so whole lists
// compare in one assertion. Counts are checked separately.
std::vector<std::string> Describe(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    out.push_back(f.page + " | " + f.reference + " | " + f.path + " | " + f.address + " | " +
                  f.found_in);
  }
  return out;
}

class EngineCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.Write("WWW.map", "lanzhou address map 1\nhost\tsite.test\n");
    box.Write("WWW/index.htm",
              "<link rel=stylesheet href=\"css/site.css\"><img src=\"gone.png\">"
              "<img src=\"http://cdn.test/x.png\"><script src=\"app.js\"></script>");
    box.Write("WWW/css/site.css", "body{background:url(../img/bg.png)}");
    box.Write("WWW/app.js", "fetch('data/missing.json')");
    box.Write("WWW/more.htm", "<p>more</p>");
    www = box.Native("WWW");
  }

  testing::Sandbox box;
  std::string www;
  std::atomic<bool> stop{false};
};

TEST_F(EngineCheckTest, AddsWhatScriptsRequestOnceCountedPerPageAndNothingTheStaticCheckFound) {
  // The static check runs first, and its result is handed to the engine check to extend.
  CheckResult result = CheckCopy(www);
  ASSERT_EQ(result.pages, (std::vector<std::string>{"index.htm", "more.htm"}));
  // Kept to show that the engine check leaves the static findings as they were and only appends.
  const std::vector<std::string> static_missing = Describe(result.missing);
  TableOpener opener(
      {{"index.htm",
        {"=/css/site.css", "!/gone.png", "!/img/bg.png", "=/app.js", "!/data/missing.json",
         "!/data/missing.json#again", "http://cdn.test/x.png", "http://127.0.0.1:9/live.png",
         "http://127.0.0.1:9/live.png", "data:image/gif;base64,R0lG", "blob:http://127.0.0.1/1"}},
       {"more.htm", {"!/data/missing.json", "https://fonts.test/f.woff"}}});
  // index.htm asks again for what the static check already found, asks twice for the script's
  // missing file (once with a fragment), and asks for live, data: and blob: addresses. more.htm
  // asks for the same missing file and an outside font.
  ASSERT_TRUE(CheckInEngine(www, {&opener}, result, EngineLimits{}, stop));

  // Only one finding is added, found in "script request". The fragment form merges into it, and
  // the data: and blob: requests give nothing.
  std::vector<std::string> expected_missing = static_missing;
  expected_missing.push_back(
      "index.htm | /data/missing.json | data/missing.json | http://site.test/data/missing.json | "
      "script request");
  EXPECT_EQ(Describe(result.missing), expected_missing);
  // Asked for by both pages, twice by the first: one finding, counted once per page.
  ASSERT_EQ(result.missing.size(), expected_missing.size());
  // Three requests from two pages count as 2 references, because repeats on one page add nothing.
  EXPECT_EQ(result.missing.back().references, 2u);
  EXPECT_EQ(result.missing.back().pages, 2u);
  // What the static check found is not counted again for the engine's requests.
  for (size_t i = 0; i + 1 < result.missing.size(); ++i)
    EXPECT_EQ(result.missing[i].references, 1u) << result.missing[i].path;
  // Live findings keep page order. The static check's outside image keeps its tag and line, the
  // engine's outside requests read "script request", and addresses off the site have an empty
  // path.
  EXPECT_EQ(Describe(result.live),
            (std::vector<std::string>{
                "index.htm | http://cdn.test/x.png |  | http://cdn.test/x.png | <img src> line 1",
                "index.htm | http://127.0.0.1:9/live.png |  | http://127.0.0.1:9/live.png | "
                "script request",
                "more.htm | https://fonts.test/f.woff |  | https://fonts.test/f.woff | "
                "script request"}));
  EXPECT_EQ(result.live[1].references, 1u) << "asked twice by one page";
  // The missing file's address is listed for recapture once, even though three requests on two
  // pages asked for it.
  EXPECT_EQ(std::count(result.recapture.begin(), result.recapture.end(),
                       "http://site.test/data/missing.json"),
            1);
  EXPECT_TRUE(result.engine_checked);
  // Both pages were opened and none was left unopened.
  EXPECT_EQ(result.engine_pages, 2);
  EXPECT_EQ(result.engine_pages_not_checked, 0);
}

TEST_F(EngineCheckTest, PagesBeyondTheCapOrAfterAStopAreCountedAsNotChecked) {
  struct Case {
    const char* name;
    int max_pages;
    bool stop_before, stop_after_first;
    int opened, not_checked;
  } cases[] = {
      {"all", 2000, false, false, 2, 0},
      {"capped", 1, false, false, 1, 1},
      {"stopped before", 2000, true, false, 0, 2},
      {"stopped during the first page", 2000, false, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckResult result = CheckCopy(www);
    // A stop raised before the call leaves both pages unopened, yet the call still returns true.
    std::atomic<bool> stop_flag{c.stop_before};
    // With stop_after_first the opener raises the shared flag as it returns the first page. That
    // page is then not counted as opened, so both pages count as not checked.
    TableOpener opener({}, c.stop_after_first ? &stop_flag : nullptr);
    EngineLimits limits;
    limits.max_pages = c.max_pages;
    ASSERT_TRUE(CheckInEngine(www, {&opener}, result, limits, stop_flag));
    EXPECT_EQ(result.engine_pages, c.opened);
    EXPECT_EQ(result.engine_pages_not_checked, c.not_checked);
    // The cap bounds how many pages any opener is handed: min(1, 2) = 1 for the capped case. In
    // the case stopped during the first page, the opener was handed a page even though
    // engine_pages is 0.
    EXPECT_LE(opener.opened.size(), static_cast<size_t>(std::min(c.max_pages, 2)));
  }
}

TEST_F(EngineCheckTest, OpenersSideBySideOpenEachPageOnceAndFindingsKeepPageOrder) {
  // Six more pages make eight, enough for two openers to share the work.
  for (int i = 0; i < 6; ++i) box.Write("WWW/p" + std::to_string(i) + ".htm", "<p>x</p>");
  CheckResult result = CheckCopy(www);
  std::map<std::string, std::vector<std::string>> table;
  // Each page's failed request names the page, so findings can be traced back to page order.
  for (const std::string& page : result.pages) table[page] = {"!/lost/" + page + ".json"};
  TableOpener first(table), second(table);
  ASSERT_TRUE(CheckInEngine(www, {&first, &second}, result, EngineLimits{}, stop));
  std::multiset<std::string> opened(first.opened.begin(), first.opened.end());
  opened.insert(second.opened.begin(), second.opened.end());
  // The multisets match only if each page went to exactly one opener, with no repeats and none
  // skipped.
  EXPECT_EQ(opened, std::multiset<std::string>(result.pages.begin(), result.pages.end()));
  std::vector<std::string> script_pages;
  for (const Finding& f : result.missing) {
    if (f.found_in == kScriptRequest) script_pages.push_back(f.page);
  }
  // Script findings come out in the static check's page order, whichever opener handled each page.
  EXPECT_EQ(script_pages, result.pages);
  EXPECT_EQ(result.engine_pages, 8);
}

}  // namespace
}  // namespace lanzhou::report
