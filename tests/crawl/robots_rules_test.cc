#include "crawl/robots_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

#include "crawl/robots_cache.h"
#include "crawl/robots_status.h"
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

RobotsAnswer File(const char* body) { return {.status = 200, .complete = true, .body = body}; }

// How each way a robots.txt request can end decides what the crawler may open.
TEST(RobotsAnswerTest, TheStatusDecidesBetweenTheRulesEverythingAndNothing) {
  const char* rules = "User-agent: *\nDisallow: /private/\n";
  struct AnswerCase {
    RobotsAnswer answer;
    RobotsAccess access;
    const char* reason;  // UnreachableReason
  };
  const AnswerCase cases[] = {
      {{.status = 200, .complete = true, .body = rules}, RobotsAccess::kRules, ""},
      {{.status = 204, .complete = true}, RobotsAccess::kRules, ""},
      // The transfer cut part-way: the rule that matters may be the one lost.
      {{.status = 200, .complete = false, .body = rules, .error = "Connection reset"},
       RobotsAccess::kDisallowAll,
       "HTTP 200, cut off: Connection reset"},
      // Unavailable: no file, gone, forbidden, too many requests, and a redirect still
      // answering after the five followed.
      {{.status = 404, .complete = true, .body = rules}, RobotsAccess::kAllowAll, ""},
      {{.status = 410, .complete = true}, RobotsAccess::kAllowAll, ""},
      {{.status = 401, .complete = true}, RobotsAccess::kAllowAll, ""},
      {{.status = 403, .complete = true}, RobotsAccess::kAllowAll, ""},
      {{.status = 429, .complete = true}, RobotsAccess::kAllowAll, ""},
      {{.status = 302, .complete = false, .error = "Number of redirects hit maximum amount"},
       RobotsAccess::kAllowAll,
       ""},
      {{.status = 301, .complete = true}, RobotsAccess::kAllowAll, ""},
      // Unreachable: a server error, no answer at all, a time-out.
      {{.status = 500, .complete = true, .body = "User-agent: *\nAllow: /\n"},
       RobotsAccess::kDisallowAll,
       "HTTP 500"},
      {{.status = 503, .complete = true}, RobotsAccess::kDisallowAll, "HTTP 503"},
      {{.status = 599, .complete = false}, RobotsAccess::kDisallowAll, "HTTP 599"},
      {{.status = 0, .complete = false, .error = "Couldn't connect to server"},
       RobotsAccess::kDisallowAll,
       "no answer: Couldn't connect to server"},
      {{.status = 0, .complete = false, .error = "Timeout was reached"},
       RobotsAccess::kDisallowAll,
       "no answer: Timeout was reached"},
      {{.status = 0, .complete = false}, RobotsAccess::kDisallowAll, "no answer"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer.status) + " " + c.answer.error);
    EXPECT_EQ(AccessOfAnswer(c.answer), c.access);
    EXPECT_EQ(UnreachableReason(c.answer), c.reason);
    const RobotsRules got = RulesForAnswer(c.answer, "bot");
    // The rules of a body apply only when the answer gives them.
    const bool file_rules = c.access == RobotsAccess::kRules && !c.answer.body.empty();
    EXPECT_EQ(got.Allows("/"), c.access != RobotsAccess::kDisallowAll);
    EXPECT_EQ(got.Allows("/private/a"), c.access != RobotsAccess::kDisallowAll && !file_rules);
    EXPECT_TRUE(got.Allows("/robots.txt"));
  }
}

TEST(RobotsCacheTest, EachSiteIsFetchedOnceWithItsSchemeHostAndPort) {
  std::map<std::string, int> fetched;
  RobotsCache cache(
      [&fetched](const std::string& address) {
        ++fetched[address];
        return File("User-agent: *\nDisallow: /private/\n");
      },
      "bot");
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://site.com/private/a")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://site.com/public/a")));
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://site.com/private/?x")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("https://site.com/")));
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://site.com:8080/")));
  EXPECT_EQ(cache.Unreachable(*ParseAddress("http://site.com/private/a")), "");
  EXPECT_EQ(fetched, (std::map<std::string, int>{{"http://site.com/robots.txt", 1},
                                                 {"https://site.com/robots.txt", 1},
                                                 {"http://site.com:8080/robots.txt", 1}}));
}

TEST(RobotsCacheTest, AnUnreachableSiteIsForbiddenAsAWholeAndSaysWhy) {
  int fetched = 0;
  RobotsCache cache(
      [&fetched](const std::string& address) {
        ++fetched;
        if (address == "http://down/robots.txt")
          return RobotsAnswer{.status = 503, .complete = true};
        return RobotsAnswer{
            .status = 404, .complete = true, .body = "User-agent: *\nDisallow: /\n"};
      },
      "bot");
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://down/")));
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://down/a/b?c")));
  EXPECT_EQ(cache.Unreachable(*ParseAddress("http://down/x")), "HTTP 503");
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://missing/a")));
  EXPECT_EQ(cache.Unreachable(*ParseAddress("http://missing/")), "");
  EXPECT_EQ(fetched, 2);
}

TEST(RobotsCacheTest, QueryIsPartOfWhatIsMatched) {
  RobotsCache cache([](const std::string&) { return File("User-agent: *\nDisallow: /*?sort=\n"); },
                    "bot");
  EXPECT_TRUE(cache.Allows(*ParseAddress("http://s/list")));
  EXPECT_FALSE(cache.Allows(*ParseAddress("http://s/list?sort=name")));
}

TEST(FetchRobotsOverHttpTest, ReadsTheFileAndNoMoreThanTheLimit) {
  testing::TestServer server;
  server.Serve("/robots.txt", "User-agent: *\nDisallow: /x\n");
  const RobotsAnswer file = FetchRobotsOverHttp(server.Address("/robots.txt"), nullptr);
  EXPECT_EQ(file.body, "User-agent: *\nDisallow: /x\n");
  EXPECT_EQ(file.status, 200);
  EXPECT_TRUE(file.complete);
  server.ServeEndless("/endless/robots.txt");
  const RobotsAnswer endless = FetchRobotsOverHttp(server.Address("/endless/robots.txt"), nullptr);
  EXPECT_EQ(endless.body.size(), RobotsRules::kMaxBytes);
  EXPECT_TRUE(endless.complete) << "read as far as it is read, not cut";
}

// The status and the failures as the server gives them, through redirects.
TEST(FetchRobotsOverHttpTest, GivesTheStatusAfterAtMostFiveRedirects) {
  testing::TestServer server;
  server.Serve("/500/robots.txt", "User-agent: *\nAllow: /\n", 500);
  server.Serve("/final.txt", "User-agent: *\nDisallow: /x\n");
  // /r1/robots.txt -> /r2 -> ... -> /r6 -> /final.txt: six redirects.
  for (int hop = 1; hop <= 6; ++hop) {
    const std::string next =
        hop < 6 ? "/r" + std::to_string(hop + 1) + "/robots.txt" : std::string("/final.txt");
    server.Redirect("/r" + std::to_string(hop) + "/robots.txt", server.Address(next));
  }
  std::string gone;
  {
    testing::TestServer closed;  // a port that was free a moment ago, with nothing there now
    gone = closed.Address("/robots.txt");
  }
  struct FetchCase {
    std::string address;
    RobotsAccess access;
    int status;
  };
  const FetchCase cases[] = {
      {server.Address("/none/robots.txt"), RobotsAccess::kAllowAll, 404},
      {server.Address("/500/robots.txt"), RobotsAccess::kDisallowAll, 500},
      {server.Address("/r2/robots.txt"), RobotsAccess::kRules, 200},     // five hops
      {server.Address("/r1/robots.txt"), RobotsAccess::kAllowAll, 302},  // six
      {gone, RobotsAccess::kDisallowAll, 0},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.address);
    const RobotsAnswer answer = FetchRobotsOverHttp(c.address, nullptr);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(AccessOfAnswer(answer), c.access) << answer.error;
  }
  EXPECT_EQ(server.Requests("/final.txt"), 1) << "reached through five redirects only";
}

TEST(FetchRobotsOverHttpTest, TheStopRequestEndsAFetchThatGetsNoAnswer) {
  testing::TestServer server;
  server.ServeSilent("/robots.txt");
  std::atomic<bool> stop{true};
  const auto began = std::chrono::steady_clock::now();
  const RobotsAnswer answer = FetchRobotsOverHttp(server.Address("/robots.txt"), &stop);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(AccessOfAnswer(answer), RobotsAccess::kDisallowAll);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
}  // namespace lanzhou::crawl
