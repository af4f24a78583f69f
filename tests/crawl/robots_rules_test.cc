#include "crawl/robots_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "crawl/robots_cache.h"
#include "tests/support/test_server.h"

namespace lanzhou::crawl {
namespace {

struct Case {
  const char* agent;
  const char* path;
  bool allowed;
};

void ExpectRules(const char* robots, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(RobotsRules::Parse(robots, c.agent).Allows(c.path), c.allowed)
        << c.agent << " " << c.path;
  }
}

// The example file of RFC 9309 section 5.1, read by the crawlers it names and by others.
TEST(RobotsRulesTest, TheRfcExampleFile) {
  const char* robots =
      "User-Agent: *\n"
      "Disallow: *.gif$\n"
      "Disallow: /example/\n"
      "Allow: /publications/\n"
      "\n"
      "User-Agent: foobot\n"
      "Disallow:/\n"
      "Allow:/example/page.html\n"
      "Allow:/example/allowed.gif\n"
      "\n"
      "User-Agent: barbot\n"
      "User-Agent: bazbot\n"
      "Disallow: /example/page.html\n"
      "\n"
      "User-Agent: quxbot\n"
      "\n"
      "EOF\n";
  ExpectRules(robots, {
                          // Any other crawler: the "*" group.
                          {"otherbot", "/", true},
                          {"otherbot", "/image.gif", false},
                          {"otherbot", "/image.gif?x=1", true},
                          {"otherbot", "/example/", false},
                          {"otherbot", "/example/page.html", false},
                          {"otherbot", "/publications/", true},
                          {"otherbot", "/publications/a.gif",
                           true},  // the longer Allow wins
                                   // foobot: everything but two pages is forbidden.
                          {"foobot", "/", false},
                          {"FooBot", "/other.html", false},
                          {"foobot", "/example/page.html", true},
                          {"foobot", "/example/allowed.gif", true},
                          {"foobot", "/example/other.gif", false},
                          // barbot and bazbot share a group; the "*" rules are not theirs.
                          {"barbot", "/example/page.html", false},
                          {"bazbot", "/example/page.html", false},
                          {"barbot", "/example/other.html", true},
                          {"bazbot", "/image.gif", true},
                          // quxbot has a group with no rules: everything is allowed.
                          {"quxbot", "/example/page.html", true},
                          {"quxbot", "/image.gif", true},
                      });
}

// RFC 9309 section 5.2: the most specific (longest) match wins.
TEST(RobotsRulesTest, TheLongestMatchWins) {
  const char* robots =
      "User-Agent: foobot\n"
      "Allow: /example/page/\n"
      "Disallow: /example/page/disallowed.gif\n";
  ExpectRules(robots, {{"foobot", "/example/page/", true},
                       {"foobot", "/example/page/a.html", true},
                       {"foobot", "/example/page/disallowed.gif", false},
                       {"foobot", "/example/page/disallowed.gif2", false}});
}

TEST(RobotsRulesTest, AllowWinsAtEqualLengthWhicheverComesFirst) {
  ExpectRules("User-agent: *\nDisallow: /page\nAllow: /page\n", {{"bot", "/page", true}});
  ExpectRules("User-agent: *\nAllow: /page\nDisallow: /page\n", {{"bot", "/page", true}});
  ExpectRules("User-agent: *\nAllow: /\nDisallow: /cgi-bin\n",
              {{"bot", "/cgi-bin/x", false}, {"bot", "/index.html", true}});
}

// RFC 9309 section 2.2.3: "*" for any run of characters, a final "$" for the end.
TEST(RobotsRulesTest, SpecialCharacters) {
  const char* robots =
      "User-agent: *  # all crawlers\n"
      "Disallow: /\n"
      "Allow: /this/path/exactly$\n"
      "Allow: /this/*/exactly\n"
      "Allow: /a$b\n";
  ExpectRules(robots, {{"bot", "/this/path/exactly", true},
                       {"bot", "/this/other/exactly", true},
                       {"bot", "/this/a/b/c/exactly/too", true},
                       {"bot", "/this/exactly", false},
                       {"bot", "/this/path/exactlyx", true},  // the "*" rule matches too
                       {"bot", "/a$b", true},                 // "$" inside a pattern is a letter
                       {"bot", "/ab", false}});
  ExpectRules("User-agent: *\nDisallow: /*.php$\n", {{"bot", "/index.php", false},
                                                     {"bot", "/a/b.php", false},
                                                     {"bot", "/index.php?x=1", true},
                                                     {"bot", "/index.phps", true}});
}

// RFC 9309 section 2.2.2: paths and rules are compared with their escapes in one form.
TEST(RobotsRulesTest, EscapesAreComparedInOneForm) {
  ExpectRules("User-agent: *\nDisallow: /foo/bar/%62%61%7A\n", {{"bot", "/foo/bar/baz", false}});
  ExpectRules("User-agent: *\nDisallow: /foo/bar/baz\n", {{"bot", "/foo/bar/%62%61%7a", false}});
  ExpectRules("User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n",
              {{"bot", "/foo/bar/%E3%83%84", false}, {"bot", "/foo/bar/%e3%83%84", false}});
  ExpectRules("User-agent: *\nDisallow: /a%2fb\n",
              {{"bot", "/a%2Fb", false}, {"bot", "/a/b", true}});
}

TEST(RobotsRulesTest, GroupsAndLines) {
  // Groups naming the crawler are merged, and the "*" group is then not used.
  ExpectRules(
      "User-agent: mybot\nDisallow: /a\n\nUser-agent: *\nDisallow: /b\n\n"
      "user-agent: MYBOT\ndisallow: /c\n",
      {{"mybot", "/a", false}, {"mybot", "/c", false}, {"mybot", "/b", true}});
  // Blank lines do not end a group; a user-agent line after rules starts a new one.
  ExpectRules("User-agent: a\n\nUser-agent: b\nDisallow: /x\nUser-agent: c\nDisallow: /y\n",
              {{"a", "/x", false}, {"a", "/y", true}, {"c", "/x", true}, {"c", "/y", false}});
  // "Disallow:" with no value forbids nothing; rules before any group are nobody's.
  ExpectRules("Disallow: /\nUser-agent: *\nDisallow:\n", {{"bot", "/", true}});
  // Windows line ends, lines without a colon, and no rules at all.
  ExpectRules("User-agent: *\r\nDisallow: /x\r\nnonsense line\r\n", {{"bot", "/x/1", false}});
  ExpectRules("", {{"bot", "/", true}});
  ExpectRules("<html><body>Not found</body></html>", {{"bot", "/", true}});
  // robots.txt itself may always be read.
  ExpectRules("User-agent: *\nDisallow: /\n", {{"bot", "/robots.txt", true}, {"bot", "/", false}});
  // The crawl's own token does not match another crawler's name that begins with it.
  ExpectRules("User-agent: bot-news\nDisallow: /\n", {{"bot", "/", true}});
}

TEST(RobotsRulesTest, OnlyTheFirstHalfMegabyteIsRead) {
  std::string robots = "User-agent: *\n";
  while (robots.size() < RobotsRules::kMaxBytes) robots += "# padding padding padding\n";
  robots += "Disallow: /\n";
  EXPECT_TRUE(RobotsRules::Parse(robots, "bot").Allows("/page"));
}

TEST(RobotsPatternTest, HostilePatternsEndQuickly) {
  const std::string path(20000, 'a');
  const std::string pattern = "/" + std::string(200, '*') + "b$";
  EXPECT_FALSE(RobotsPatternMatches(pattern, "/" + path));
  EXPECT_TRUE(RobotsPatternMatches("/*a$", "/" + path));
}

TEST(RobotsCacheTest, EachSiteIsFetchedOnceWithItsSchemeHostAndPort) {
  std::map<std::string, int> fetched;
  RobotsCache cache(
      [&fetched](const std::string& address) {
        ++fetched[address];
        return std::string("User-agent: *\nDisallow: /private/\n");
      },
      "bot");
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://site.com/private/a")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://site.com/public/a")));
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://site.com/private/?x")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("https://site.com/")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://site.com:8080/")));
  EXPECT_EQ(fetched, (std::map<std::string, int>{{"http://site.com/robots.txt", 1},
                                                 {"https://site.com/robots.txt", 1},
                                                 {"http://site.com:8080/robots.txt", 1}}));
}

TEST(RobotsCacheTest, QueryIsPartOfWhatIsMatched) {
  RobotsCache cache(
      [](const std::string&) { return std::string("User-agent: *\nDisallow: /*?sort=\n"); }, "bot");
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://s/list")));
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://s/list?sort=name")));
}

TEST(FetchRobotsOverHttpTest, ReadsTheFileAndNoMoreThanTheLimit) {
  testing::TestServer server;
  server.Serve("/robots.txt", "User-agent: *\nDisallow: /x\n");
  EXPECT_EQ(FetchRobotsOverHttp(server.Address("/robots.txt"), nullptr),
            "User-agent: *\nDisallow: /x\n");
  server.ServeEndless("/endless/robots.txt");
  EXPECT_EQ(FetchRobotsOverHttp(server.Address("/endless/robots.txt"), nullptr).size(),
            RobotsRules::kMaxBytes);
  // A missing file's error page holds no rules.
  EXPECT_TRUE(
      RobotsRules::Parse(FetchRobotsOverHttp(server.Address("/none/robots.txt"), nullptr), "bot")
          .Allows("/"));
}

TEST(FetchRobotsOverHttpTest, TheStopRequestEndsAFetchThatGetsNoAnswer) {
  testing::TestServer server;
  server.ServeSilent("/robots.txt");
  std::atomic<bool> stop{true};
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchRobotsOverHttp(server.Address("/robots.txt"), &stop), "");
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
}  // namespace lanzhou::crawl
