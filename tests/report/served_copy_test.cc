#include "report/served_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

// Maps each Target to the word the case table uses, so a failure prints a readable name. "?"
// covers any other value.
const char* TargetName(Target t) {
  switch (t) {
    case Target::kIgnored:
      return "ignored";
    case Target::kCopy:
      return "copy";
    case Target::kOtherHost:
      return "other";
    case Target::kSiteOnline:
      return "site";
  }
  return "?";
}

TEST(Resolve, AsABrowserShowingThePageFromTheServer) {
  struct Case {
    const char* reference;
    const char* base;
    const char* target;
    const char* request;  // kCopy: the request; else the address
  } cases[] = {
      {"img/a.png", "/d/page.htm", "copy", "/d/img/a.png"},
      {"/root.css", "/d/page.htm", "copy", "/root.css"},
      {"../up.htm", "/d/e/page.htm", "copy", "/d/up.htm"},
      {"../../../../top.htm", "/d/page.htm", "copy", "/top.htm"},
      {"./x/./y/../z.htm", "/page.htm", "copy", "/x/z.htm"},
      {"%2e%2e/%2E./q.htm", "/a/b/c.htm", "copy", "/q.htm"},
      {"?id=2", "/list.asp", "copy", "/list.asp?id=2"},
      {"list.asp?id=2#top", "/d/page.htm", "copy", "/d/list.asp?id=2"},
      {"  a b.htm\n", "/page.htm", "copy", "/a%20b.htm"},
      {"my%20file.htm", "/page.htm", "copy", "/my%20file.htm"},
      {"\xE4\xB8\xAD.htm", "/page.htm", "copy", "/%E4%B8%AD.htm"},
      {"dir\\sub.htm", "/page.htm", "copy", "/dir/sub.htm"},
      {"s.htm?q=a b", "/page.htm", "copy", "/s.htm?q=a%20b"},
      {"sub/", "/page.htm", "copy", "/sub/"},
      {"http://site.test/p.htm", "/", "site", "http://site.test/p.htm"},
      {"HTTPS://WWW.Site.Test:443/p.htm#x", "/", "site", "HTTPS://WWW.Site.Test:443/p.htm"},
      {"//site.test/p.htm", "/", "site", "//site.test/p.htm"},
      {"http://cdn.other/x.js", "/", "other", "http://cdn.other/x.js"},
      {"//cdn.other/x.js", "/", "other", "//cdn.other/x.js"},
      {"http://user@cdn.other:8080/x.js", "/", "other", "http://user@cdn.other:8080/x.js"},
      {"http://site.test:8080/x.js", "/", "other", "http://site.test:8080/x.js"},
      {"http://site.test:80/x.js", "/", "site", "http://site.test:80/x.js"},
      {"data:image/png;base64,AAAA", "/", "ignored", ""},
      {"javascript:void(0)", "/", "ignored", ""},
      {"JavaScript:go()", "/", "ignored", ""},
      {"mailto:a@b.c", "/", "ignored", ""},
      {"tel:123", "/", "ignored", ""},
      {"#section", "/", "ignored", ""},
      {"", "/", "ignored", ""},
      {"   ", "/", "ignored", ""},
  };
  for (const Case& c : cases) {
    // The site's host is "site.test" for every case.
    Resolved r = Resolve(c.reference, c.base, "site.test");
    EXPECT_STREQ(TargetName(r.target), c.target) << c.reference;
    // Only kCopy results are checked for a request, and only kSiteOnline and kOtherHost results
    // for an address. The address keeps the reference's case but not its fragment.
    if (r.target == Target::kCopy) {
      EXPECT_EQ(r.request, c.request) << c.reference;
    } else if (r.target != Target::kIgnored) {
      EXPECT_EQ(r.address, c.request) << c.reference;
    }
  }
}

// When the site's host includes a port, a reference matches only with the same port. The scheme's
// case does not matter.
TEST(Resolve, ASiteWithAPortIsKnownByHostAndPort) {
  EXPECT_EQ(Resolve("http://127.0.0.1:8123/a.htm", "/", "127.0.0.1:8123").target,
            Target::kSiteOnline);
  EXPECT_EQ(Resolve("HTTP://127.0.0.1:8123/a.htm", "/", "127.0.0.1:8123").target,
            Target::kSiteOnline);
  EXPECT_EQ(Resolve("http://127.0.0.1:9999/a.htm", "/", "127.0.0.1:8123").target,
            Target::kOtherHost);
}

TEST(Resolve, ABaseOfTheCopyMovesRelativeReferences) {
  // A base inside the copy replaces the page. An empty base, or one on another host, leaves the
  // page as the base.
  EXPECT_EQ(ResolveBase("/sub/", "/page.htm", "site.test"), "/sub/");
  EXPECT_EQ(ResolveBase("", "/d/page.htm", "site.test"), "/d/page.htm");
  EXPECT_EQ(ResolveBase("http://elsewhere/", "/d/page.htm", "site.test"), "/d/page.htm");
  // A file's relative path becomes a rooted request, with the space encoded.
  EXPECT_EQ(PageRequest("d/a b.htm"), "/d/a%20b.htm");
}

class ServedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The map begins with a header line and a host line, then lists each request and its file,
    // separated by a tab. list@id=3.asp and gone@x=1.asp are mapped but never written, so they
    // count as mapped files that are gone.
    box_.Write("WWW.map",
               "lanzhou address map 1\nhost\tsite.test\n"
               "/list.asp?id=1\tlist.asp\n/list.asp?id=2\tlist@id=2.asp\n"
               "/list.asp?id=3\tlist@id=3.asp\n/gone.asp?x=1\tgone@x=1.asp\n");
    box_.Write("WWW/index.htm", "home");
    box_.Write("WWW/list.asp", "1");
    box_.Write("WWW/list@id=2.asp", "2");
    box_.Write("WWW/my%20file.htm", "x");
    box_.Write("WWW/sub/index.html", "sub");
    box_.Write("WWW/empty/readme.txt", "no default document");
    box_.Write("WWW/style.css", "s");
    box_.Write("outside.htm", "outside");
    // link.htm points outside the copy and fifo.htm is not a regular file. Neither may be served.
    symlink((box_.path() + "/outside.htm").c_str(), box_.Native("WWW/link.htm").c_str());
    mkfifo(box_.Native("WWW/fifo.htm").c_str(), 0644);
  }
  testing::Sandbox box_;
};

TEST_F(ServedCopyTest, AnswersAsThePreviewServer) {
  ServedCopy copy(box_.Native("WWW"));
  ASSERT_TRUE(copy.usable());
  EXPECT_EQ(copy.host(), "site.test");
  struct Case {
    const char* request;
    bool found;
    const char* path;
  } cases[] = {
      {"/", true, ""},
      {"/index.htm", true, "index.htm"},
      {"/style.css?v=123", true, "style.css"},  // a query the map knows nothing of
      {"/list.asp?id=1", true, "list.asp"},
      {"/list.asp?id=2", true, "list@id=2.asp"},
      {"/list.asp?id=3", false, "list@id=3.asp"},  // mapped, file gone
      {"/list.asp?id=9", false, "list.asp"},       // a variant never captured
      {"/gone.asp?x=1", false, "gone@x=1.asp"},
      {"/my%20file.htm", true, "my file.htm"},
      {"/sub", true, "sub"},
      {"/sub/", true, "sub"},
      {"/empty/", false, "empty"},
      {"/site.test", true, ""},
      {"/www.site.test?p=1", true, ""},
      {"/absent.htm", false, "absent.htm"},
      {"/link.htm", false, "link.htm"},
      {"/fifo.htm", false, "fifo.htm"},
      {"/%2e%2e/outside.htm", false, ""},
      {"/a%00b", false, ""},
  };
  // The same answers with the folder's listing, which spares the file system the lookups of
  // names that are not there.
  ServedCopy listed(box_.Native("WWW"));
  // The first list holds every path in the copy; the second marks which of them are links.
  listed.SetListing(
      {"index.htm", "list.asp", "list@id=2.asp", "my%20file.htm", "sub", "sub/index.html", "empty",
       "empty/readme.txt", "style.css", "link.htm", "fifo.htm"},
      {"link.htm"});
  // Both objects must give the same answer to every case.
  for (ServedCopy* served : {&copy, &listed}) {
    for (const Case& c : cases) {
      ServedCopy::Answer a = served->Serve(c.request);
      EXPECT_EQ(a.found, c.found) << c.request;
      EXPECT_EQ(a.path, c.path) << c.request;
    }
  }
}

TEST_F(ServedCopyTest, AListingStillReachesFilesThroughLinksInsideTheCopy) {
  box_.Write("WWW/real/page.htm", "p");
  // alias is a link to a folder inside the copy, so a path through it is still found, although the
  // listing does not name alias/page.htm.
  ASSERT_EQ(symlink("real", box_.Native("WWW/alias").c_str()), 0);
  ServedCopy copy(box_.Native("WWW"));
  copy.SetListing({"real", "real/page.htm", "alias"}, {"alias"});
  EXPECT_TRUE(copy.Serve("/alias/page.htm").found);
  // A name that neither the listing nor the disk holds stays not found.
  EXPECT_FALSE(copy.Serve("/real/other.htm").found);
}

TEST_F(ServedCopyTest, GivesTheOriginalAddressOfARequest) {
  box_.Write("WWW/cdn.example/lib/x.js", "x");
  box_.Write("WWW/v1.2.txt", "a file, not a host's folder");
  ServedCopy copy(box_.Native("WWW"));
  struct Case {
    const char* request;
    const char* address;
  } cases[] = {
      {"/a/b.png?x=1", "http://site.test/a/b.png?x=1"},
      {"/", "http://site.test/"},
      {"/site.test/list.asp?id=1", "http://site.test/list.asp?id=1"},
      {"/www.site.test/p.htm", "http://www.site.test/p.htm"},
      {"/cdn.example/gone.png", "http://cdn.example/gone.png"},
      {"/nofolder.example/gone.png", "http://site.test/nofolder.example/gone.png"},
      {"/v1.2.txt/x", "http://site.test/v1.2.txt/x"},
      {"/cdn.example?q", "http://site.test/cdn.example?q"},
  };
  for (const Case& c : cases) EXPECT_EQ(copy.OriginalAddress(c.request), c.address) << c.request;
}

TEST_F(ServedCopyTest, AMapThatIsALinkIsNotRead) {
  rename(box_.Native("WWW.map").c_str(), box_.Native("real.map").c_str());
  symlink(box_.Native("real.map").c_str(), box_.Native("WWW.map").c_str());
  ServedCopy copy(box_.Native("WWW"));
  EXPECT_EQ(copy.host(), "");
  EXPECT_FALSE(copy.Serve("/list.asp?id=2").path == "list@id=2.asp");
}

}  // namespace
}  // namespace lanzhou::report
