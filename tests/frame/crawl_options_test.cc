/*
 * Checks ParseCrawlOptions, which reads a command line into CrawlOptions or fails with a single
 * message in error. Settings shared with the capture go into its capture member, and the crawl's
 * own settings sit at its top level. The tests cover a line that uses every option, the defaults a
 * minimal line leaves, and each kind of refusal with its exact text.
 */
#include "frame/crawl_options.h"

#include <gtest/gtest.h>

namespace lanzhou {
namespace {

using Args = std::vector<std::string>;

TEST(CrawlOptionsTest, EveryOptionIsTaken) {
  CrawlOptions o;
  std::string error;
  // --site-host, --no-rewrite and --ignore-robots take no value, and --include may repeat, its
  // values kept in the order given.
  ASSERT_TRUE(ParseCrawlOptions({"--address",
                                 "https://site.com/docs/",
                                 "--out",
                                 "/o",
                                 "--site-host",
                                 "--no-rewrite",
                                 "--suffix",
                                 "html",
                                 "--scope",
                                 "prefix",
                                 "--include",
                                 "/a/",
                                 "--include",
                                 "/b/",
                                 "--exclude",
                                 "\\.pdf$",
                                 "--max-pages",
                                 "20",
                                 "--max-depth",
                                 "3",
                                 "--views",
                                 "4",
                                 "--delay",
                                 "250",
                                 "--ignore-robots",
                                 "--keep-cache",
                                 "/k",
                                 "--warc",
                                 "/a/site.warc.gz",
                                 "--wacz",
                                 "/a/site.wacz",
                                 "--seeds-from",
                                 "/o/WWW-report.json"},
                                o, error))
      << error;
  EXPECT_EQ(o.capture.address, "https://site.com/docs/");
  EXPECT_EQ(o.capture.out, "/o");
  EXPECT_TRUE(o.capture.site_host);
  EXPECT_FALSE(o.capture.rewrite);
  EXPECT_EQ(o.capture.suffix, "html");
  // Giving --suffix also sets has_suffix.
  EXPECT_TRUE(o.capture.has_suffix);
  EXPECT_EQ(o.scope, "prefix");
  EXPECT_EQ(o.includes, (Args{"/a/", "/b/"}));
  EXPECT_EQ(o.excludes, (Args{"\\.pdf$"}));
  EXPECT_EQ(o.max_pages, 20u);
  EXPECT_EQ(o.max_depth, 3);
  EXPECT_EQ(o.views, 4);
  EXPECT_EQ(o.delay_ms, 250);
  EXPECT_TRUE(o.ignore_robots);
  EXPECT_EQ(o.keep_cache, "/k");
  EXPECT_EQ(o.capture.warc, "/a/site.warc.gz");
  EXPECT_EQ(o.capture.wacz, "/a/site.wacz");
  EXPECT_EQ(o.seeds_from, "/o/WWW-report.json");
}

TEST(CrawlOptionsTest, Defaults) {
  CrawlOptions o;
  std::string error;
  ASSERT_TRUE(ParseCrawlOptions({"--address", "http://s/", "--out", "/o"}, o, error)) << error;
  EXPECT_EQ(o.scope, "host");
  EXPECT_EQ(o.max_pages, 5000u);
  // -1 is the default, and a user cannot give it, since --max-depth accepts only 0 to 1000000.
  EXPECT_EQ(o.max_depth, -1);
  // The default comes from DefaultViews for this machine, so the test fixes only its range.
  EXPECT_EQ(o.views, DefaultViews());
  EXPECT_GE(o.views, 1);
  EXPECT_LE(o.views, kMaxDefaultViews);  // the views' memory stays bounded on any machine
  EXPECT_EQ(o.delay_ms, 0);
  EXPECT_FALSE(o.ignore_robots);
  EXPECT_TRUE(o.keep_cache.empty());
  EXPECT_TRUE(o.capture.rewrite);
  EXPECT_FALSE(o.capture.site_host);
  EXPECT_TRUE(o.capture.warc.empty());
  EXPECT_TRUE(o.capture.wacz.empty());
  EXPECT_TRUE(o.seeds_from.empty());
}

// Each case is a valid base plus its extra arguments, and expects the exact message. The cases sit
// at the bounds: --views 9 is one past 8, --views 0 and --max-pages 0 are one below 1, and 12x
// fails because the whole text must be a number.
TEST(CrawlOptionsTest, WrongCommandLinesAreRefusedWithTheReason) {
  const Args base = {"--address", "http://s/", "--out", "/o"};
  const struct {
    Args extra;
    const char* error;
  } cases[] = {
      {{"--scope", "site"}, "option --scope takes host, prefix or domain, not \"site\""},
      {{"--views", "9"}, "option --views needs a whole number from 1 to 8, not \"9\""},
      {{"--views", "0"}, "option --views needs a whole number from 1 to 8, not \"0\""},
      {{"--max-pages", "0"},
       "option --max-pages needs a whole number from 1 to 10000000, not \"0\""},
      {{"--max-pages", "12x"},
       "option --max-pages needs a whole number from 1 to 10000000, not \"12x\""},
      {{"--max-depth", "-1"},
       "option --max-depth needs a whole number from 0 to 1000000, not \"-1\""},
      {{"--delay", ""}, "option --delay needs a whole number from 0 to 3600000, not \"\""},
      {{"--include", "("}, "option --include needs a regular expression, not \"(\""},
      {{"--exclude"}, "option --exclude needs a value"},
      {{"--cache", "/c"}, "unknown argument: --cache"},
      {{"--from", "/a/site.wacz"}, "unknown argument: --from"},
      {{"--seeds-from"}, "option --seeds-from needs a value"},
      {{"--wacz"}, "option --wacz needs a value"},
      {{"extra"}, "unknown argument: extra"},
  };
  for (const auto& c : cases) {
    Args args = base;
    // The extra arguments go after the base, so the base's --address and --out are always present
    // and only the extra part can be at fault.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CrawlOptions o;
    std::string error;
    EXPECT_FALSE(ParseCrawlOptions(args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  CrawlOptions o;
  std::string error;
  // Without --out the parse fails with one message that names both required options.
  EXPECT_FALSE(ParseCrawlOptions({"--address", "http://s/"}, o, error));
  EXPECT_EQ(error, "--address and --out are required");
}

}  // namespace
}  // namespace lanzhou
