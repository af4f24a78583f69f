// The addresses a crawl captures again: a report read as the untrusted file it is, and the
// choice of what the crawl may open.
#include "frame/crawl_seeds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace lanzhou {
namespace {

using Strings = std::vector<std::string>;

TEST(CrawlSeedsTest, TheRecaptureListIsReadInItsOrderEachAddressOnce) {
  testing::Sandbox box;
  box.Write("WWW-report.json",
            "{\"pages_checked\": 2, \"missing\": [{\"page\": \"index.htm\"}], \"live\": [],\n"
            " \"recapture\": [\"http://s/b.htm\", \"http://s/a[1].png\", \"http://s/b.htm\",\n"
            "                 \"http://s/\\u65b0.htm\"]}\n");
  Strings addresses;
  std::string error;
  ASSERT_TRUE(ReadRecaptureAddresses(box.Native("WWW-report.json"), addresses, error)) << error;
  EXPECT_EQ(addresses,
            (Strings{"http://s/b.htm", "http://s/a[1].png", "http://s/\xe6\x96\xb0.htm"}));
}

TEST(CrawlSeedsTest, AReportThatIsNoReportIsRefusedWithTheReason) {
  testing::Sandbox box;
  // A hundred thousand open brackets lie far past the 64-level limit; they follow a complete
  // recapture list in a file that is also cut off, so the expected reason shows the depth is
  // refused rather than the missing end.
  const std::string deep(100000, '[');
  const struct {
    const char* name;
    std::string content;  // empty: made below
    const char* reason;
  } cases[] = {
      {"missing.json", "", "cannot be opened"},
      {"folder.json", "", "is no regular file"},
      {"fifo.json", "", "is no regular file"},
      {"huge.json", "", "is larger than 64 MiB"},
      {"text.json", "recapture: http://s/", "is no JSON: "},
      {"cut.json", "{\"recapture\": [\"http://s/a\"", "is no JSON: "},
      {"list.json", "[\"http://s/a\"]", "holds no JSON object"},
      {"none.json", "{\"pages_checked\": 0, \"missing\": []}", "holds no \"recapture\" list"},
      {"object.json", "{\"recapture\": {\"a\": \"http://s/a\"}}", "holds no \"recapture\" list"},
      {"number.json", "{\"recapture\": [\"http://s/a\", 7]}", "that is no text"},
      {"nested.json", "{\"recapture\": [[\"http://s/a\"]]}", "that is no text"},
      {"deep.json", "{\"recapture\": []," + deep, "nests deeper than 64 levels"},
      {"invalid-utf8.json", "{\"recapture\": [\"http://s/\xff\"]}", "is no JSON: "},
  };
  std::filesystem::create_directory(box.Native("folder.json"));
  // A FIFO with no writer: this test only returns if the reader refuses it by its type without
  // blocking to read from it.
  ASSERT_EQ(mkfifo(box.Native("fifo.json").c_str(), 0600), 0);
  box.Write("huge.json", "{\"recapture\": []}");
  // 64 << 20 is 67108864, so the file grows to 67108865 bytes, one past the limit; the zero bytes
  // truncate adds are no JSON, so the expected reason shows the size is checked before any
  // parsing.
  ASSERT_EQ(truncate(box.Native("huge.json").c_str(), (64 << 20) + 1), 0);
  for (const auto& c : cases) {
    // Cases with empty content were made above, or, like missing.json, are never made at all.
    if (!c.content.empty()) box.Write(c.name, c.content);
    Strings addresses{"left from before"};
    std::string error;
    EXPECT_FALSE(ReadRecaptureAddresses(box.Native(c.name), addresses, error)) << c.name;
    // rfind at position 0 tests for a prefix: each error must begin with the report's path
    // followed by a space.
    EXPECT_EQ(error.rfind("the report " + box.Native(c.name) + " ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// not_again holds opened.htm with #top, yet the bare opened.htm is skipped and a.htm#part lands in
// neither list, so addresses are compared without their fragment. The limit counts only seeds:
// a.htm, e%01.htm and f.htm fill it, so g.htm and h.htm are skipped for it.
TEST(CrawlSeedsTest, OnlyAddressesTheCrawlMayOpenAreSeededUpToTheLimit) {
  const crawl::Scope scope(*crawl::ParseAddress("http://s/docs/"), crawl::ScopeKind::kPrefix);
  const SeedRules rules{
      .scope = &scope,
      .robots_allow = [](const crawl::AddressParts& a) { return a.path.rfind("/docs/no", 0) != 0; },
      .not_again = {"http://s/docs/opened.htm#top"},
      .limit = 3};
  const Strings addresses = {"http://s/docs/a.htm",     "http://s/docs/a.htm#part",
                             "http://s/other/b.htm",    "http://elsewhere/docs/c.htm",
                             "javascript:void(0)",      "http://s/docs/logout",
                             "http://s/docs/no/d.htm",  "http://s/docs/opened.htm",
                             "http://s/docs/e\x01.htm", "http://s/docs/" + std::string(9000, 'x'),
                             "http://s/docs/f.htm",     "http://s/docs/g.htm",
                             "http://s/docs/h.htm"};
  const SeedChoice choice = ChooseSeeds(addresses, rules);
  // The control byte in e\x01.htm is percent-encoded as %01 rather than refused.
  EXPECT_EQ(choice.seeds,
            (Strings{"http://s/docs/a.htm", "http://s/docs/e%01.htm", "http://s/docs/f.htm"}));
  EXPECT_EQ(
      choice.skipped,
      (Strings{
          "http://s/other/b.htm (outside the crawl's scope)",
          "http://elsewhere/docs/c.htm (outside the crawl's scope)",
          "javascript:void(0) (no http or https address)", "http://s/docs/logout (a logout link)",
          "http://s/docs/no/d.htm (robots.txt forbids it)",
          "http://s/docs/opened.htm (the crawl opened or left it already)",
          "http://s/docs/" + std::string(286, 'x') + "... (longer than the crawl opens)",
          "http://s/docs/g.htm (past --max-pages)", "http://s/docs/h.htm (past --max-pages)"}));
}

// Only <a href> and <area href> count as links: icon.png, moved.htm and both.htm each have a
// finding from <link>, <meta refresh> or <iframe>, frame.htm is marked loaded later, and the
// doubled next.htm comes once, after map.htm although it is found first.
TEST(CrawlSeedsTest, AddressesOnlyLinkedAreThoseNoResourceNeeds) {
  report::CheckResult check;
  const struct {
    const char* address;
    const char* found_in;
  } missing[] = {
      {"http://s/next.htm", "<a href> line 3"},        {"http://s/map.htm", "<area href> line 9"},
      {"http://s/next.htm", "<a href> line 8"},        {"http://s/icon.png", "<link href> line 2"},
      {"http://s/both.htm", "<a href> line 4"},        {"http://s/both.htm", "<iframe src> line 5"},
      {"http://s/moved.htm", "<meta refresh> line 1"}, {"http://s/frame.htm", "<a href> line 6"},
  };
  for (const auto& m : missing)
    check.missing.push_back({"index.htm", "", "", m.address, m.found_in});
  // Linked first, then loaded by a page (a frame) further on.
  check.missing.back().loaded_later = true;
  EXPECT_EQ(AddressesOnlyLinked(check), (Strings{"http://s/map.htm", "http://s/next.htm"}));
}

}  // namespace
}  // namespace lanzhou
