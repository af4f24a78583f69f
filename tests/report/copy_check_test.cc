#include "report/copy_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

// A small copy whose every reference is served: pages, a query variant, style sheets with
// url() and @import, srcset, a name with an escape, references to ignore and a link out.
const struct {
  const char* path;
  // The map gives the host and, per request, the file holding it, so "list.asp?id=2" is served by
  // "list@id=2.asp" and "/" by index.htm.
  const char* content;
} kCleanCopy[] = {
    {"WWW.map",
     "lanzhou address map 1\nhost\tsite.test\n/\tindex.htm\n/list.asp?id=1\tlist.asp\n"
     "/list.asp?id=2\tlist@id=2.asp\n"},
    {"WWW/index.htm",
     "<html><head><link rel=stylesheet href=\"/css/site.css\">\n"
     "<style>@import 'css/more.css'; body{background:url(img/bg.png)}</style>\n"
     "<meta http-equiv=refresh content=\"30; url=a.htm\"></head><body>\n"
     "<a href=\"a.htm\">a</a> <a href=\"sub/\">sub</a> <a href=\"sub\">sub</a>\n"
     "<a href=\"list.asp?id=2\">2</a> <a href=\"/list.asp?id=1#x\">1</a>\n"
     "<a href=\"my file.htm\">f</a> <a href=\"#top\">top</a> <a "
     "href=\"http://other.example/\">out</a>\n"
     "<a href=\"/site.test\">home</a> <a href=\"mailto:a@b.c\">m</a> <a "
     "href=\"javascript:go()\">j</a>\n"
     "<img src=\"img/a1.png\" srcset=\"img/a1.png 1x, img/a2.png 2x\" alt=\"\">\n"
     "<picture><source srcset=\"img/a2.png\"><img src=\"data:image/gif;base64,R0lG\"></picture>\n"
     "<p style=\"background:url('img/bg.png')\">x</p><script src=\"js/app.js\"></script>\n"
     "</body></html>\n"},
    {"WWW/a.htm", "<a href=\"index.htm\">back</a><a href=\"../a.htm\">self</a>"},
    {"WWW/sub/index.html", "<img src=\"../img/bg.png\"><a href=\"/\">home</a>"},
    {"WWW/list.asp", "<a href=\"?id=2\">next</a>"},
    {"WWW/list@id=2.asp", "<a href=\"list.asp?id=1\">back</a>"},
    {"WWW/my%20file.htm", "<p>kept under its address's name</p>"},
    {"WWW/css/site.css",
     "/* url(commented.png) */\n@import url(\"more.css\");\nbody{background:url(../img/bg.png)}\n"
     ".x{background:image-set(\"../img/a1.png\" 1x, \"../img/a2.png\" 2x)}\n"},
    {"WWW/css/more.css", "p{color:red}"},
    {"WWW/img/bg.png", "\x89PNG\r\n"},
    {"WWW/img/a1.png", "\x89PNG\r\n"},
    {"WWW/img/a2.png", "\x89PNG\r\n"},
    {"WWW/js/app.js", "fetch('data.json')"},
};

// Faults planted one at a time: a file added to the clean copy, and the one finding it must
// give: kind, page, reference, path in the copy, original address, where found.
const struct Fault {
  // Written into the clean copy and unlinked again when tested alone.
  const char* path;
  const char* content;
  // For live findings the path field is empty, as no file in the copy could hold them; f7 shows a
  // query counts: list.asp exists, but the map gives it only for id=1, so id=9 is missing though
  // its path reads list.asp.
  const char* finding;
} kFaults[] = {
    {"WWW/f1.htm", "<img srcset=\"img/a1.png 1x, img/none-2x.png 2x\">",
     "missing|f1.htm|img/none-2x.png|img/none-2x.png|http://site.test/img/none-2x.png|"
     "<img srcset> line 1"},
    {"WWW/css/f2.css", "\n@import \"absent.css\";",
     "missing|css/f2.css|absent.css|css/absent.css|http://site.test/css/absent.css|"
     "style sheet @import line 2"},
    {"WWW/f3.htm", "<p>\n<span style=\"background:url(img/gone.png)\">",
     "missing|f3.htm|img/gone.png|img/gone.png|http://site.test/img/gone.png|"
     "style attribute line 2"},
    {"WWW/d/f4.htm", "<a href=\"../nowhere.htm\">",
     "missing|d/f4.htm|../nowhere.htm|nowhere.htm|http://site.test/nowhere.htm|<a href> line 1"},
    {"WWW/f5.htm", "<script src=\"http://cdn.other.example/lib.js\"></script>",
     "live|f5.htm|http://cdn.other.example/lib.js||http://cdn.other.example/lib.js|"
     "<script src> line 1"},
    {"WWW/f6.htm", "<meta http-equiv=\"refresh\" content=\"0;url=moved.htm\">",
     "missing|f6.htm|moved.htm|moved.htm|http://site.test/moved.htm|<meta refresh> line 1"},
    {"WWW/f7.htm", "<a href=\"list.asp?id=9\">",
     "missing|f7.htm|list.asp?id=9|list.asp|http://site.test/list.asp?id=9|<a href> line 1"},
    {"WWW/f8.htm", "<img src=\"http://www.site.test/img/bg.png\">",
     "live|f8.htm|http://www.site.test/img/bg.png||http://www.site.test/img/bg.png|"
     "<img src> line 1"},
    {"WWW/f9.htm", "<style>\np{}\nq{background:url(/img/none.gif)}</style>",
     "missing|f9.htm|/img/none.gif|img/none.gif|http://site.test/img/none.gif|<style> line 3"},
    {"WWW/f10.htm", "<video poster=\"poster.jpg\"></video>",
     "missing|f10.htm|poster.jpg|poster.jpg|http://site.test/poster.jpg|<video poster> line 1"},
    {"WWW/f11.htm", "<a href=\"http://site.test/a.htm\">not rewritten</a>",
     "live|f11.htm|http://site.test/a.htm||http://site.test/a.htm|<a href> line 1"},
};

// Both lists go into one sorted list of strings, so a comparison ignores the order findings come
// in and each expected finding is written as one line.
std::vector<std::string> Findings(const CheckResult& result) {
  std::vector<std::string> out;
  auto add = [&out](const char* kind, const Finding& f) {
    out.push_back(std::string(kind) + "|" + f.page + "|" + f.reference + "|" + f.path + "|" +
                  f.address + "|" + f.found_in);
  };
  for (const Finding& f : result.missing) add("missing", f);
  for (const Finding& f : result.live) add("live", f);
  std::sort(out.begin(), out.end());
  return out;
}

class CopyCheckTest : public ::testing::Test {
 protected:
  // The clean copy is written afresh for each test; tests that plant files in a loop unlink them
  // themselves, since the sandbox lasts the whole test.
  void SetUp() override {
    for (const auto& file : kCleanCopy) box_.Write(file.path, file.content);
  }
  // No status lookup is passed, so findings from this helper carry an empty status.
  CheckResult Check() { return CheckCopy(box_.Native("WWW")); }
  testing::Sandbox box_;
};

TEST_F(CopyCheckTest, ACleanCopyReportsNothing) {
  CheckResult result = Check();
  EXPECT_TRUE(result.checked);
  // Six pages: index.htm, a.htm, sub/index.html, list.asp, list@id=2.asp and my%20file.htm; the
  // two style sheets are site.css and more.css.
  EXPECT_EQ(result.pages_checked, 6);
  EXPECT_EQ(result.style_sheets_checked, 2);
  // None of "sub/", "sub", "#top", "my file.htm", mailto, javascript, data or the link to
  // other.example gives a finding.
  EXPECT_EQ(Findings(result), std::vector<std::string>{});
  EXPECT_TRUE(result.recapture.empty());
}

TEST_F(CopyCheckTest, EachPlantedFaultIsNamedAlone) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.path);
    box_.Write(fault.path, fault.content);
    // Exactly one finding per fault shows no planted file disturbs the report for another; the
    // unlink below keeps faults from stacking.
    EXPECT_EQ(Findings(Check()), std::vector<std::string>{fault.finding});
    ASSERT_EQ(unlink(box_.Native(fault.path).c_str()), 0);
  }
}

TEST_F(CopyCheckTest, AllPlantedFaultsTogetherAreNamedExactly) {
  std::vector<std::string> expected;
  for (const Fault& fault : kFaults) {
    box_.Write(fault.path, fault.content);
    expected.push_back(fault.finding);
  }
  std::sort(expected.begin(), expected.end());
  CheckResult result = Check();
  // Together the faults give the same findings as apart, so they do not interact.
  EXPECT_EQ(Findings(result), expected);
  // Every missing address once, in the order first found.
  EXPECT_EQ(result.recapture.size(), result.missing.size());
}

TEST_F(CopyCheckTest, AnAddressMissingUnderTwoRequestsIsRecapturedOnce) {
  // "/site.test/..." is what link rewriting leaves of "HTTP://site.test/...": the same address.
  box_.Write("WWW/twice.htm", "<img src=\"gone.png\"><img src=\"/site.test/gone.png\">");
  CheckResult result = Check();
  EXPECT_EQ(result.missing.size(), 2u);
  EXPECT_EQ(result.recapture, std::vector<std::string>{"http://site.test/gone.png"});
}

// Each case adds files to the clean copy; what is missing or live is one finding per distinct
// request or address, described where first found (files are read in name order) and counted
// over every reference: kind|page|reference|references|pages|loaded later.
TEST_F(CopyCheckTest, EachThingLackingIsOneFindingCountedOverItsReferences) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    std::vector<std::string> findings;
  } cases[] = {
      {"one missing image named by three pages",
       {{"WWW/p1.htm", "<img src=\"img/gone.png\">"},
        {"WWW/p2.htm", "<img src=\"/img/gone.png\">"},
        {"WWW/sub/p3.htm", "<img src=\"../img/gone.png\">"}},
       {"missing|p1.htm|img/gone.png|3|3|later"}},
      {"three times on one page and once on another",
       {{"WWW/p1.htm", "<img src=\"gone.png\"><img src=\"gone.png\"><a href=\"gone.png#x\">"},
        {"WWW/p2.htm", "<img src=\"gone.png\">"}},
       {"missing|p1.htm|gone.png|4|2|later"}},
      {"a page only linked, from two pages",
       {{"WWW/p1.htm", "<a href=\"absent.htm\">"},
        {"WWW/p2.htm", "<a href=\"absent.htm\"><area href=\"/absent.htm\">"}},
       {"missing|p1.htm|absent.htm|3|2|"}},
      {"linked first, then loaded",
       {{"WWW/p1.htm", "<a href=\"frame.htm\">"}, {"WWW/p2.htm", "<iframe src=\"frame.htm\">"}},
       {"missing|p1.htm|frame.htm|2|2|later"}},
      {"a page and a style sheet name one image",
       {{"WWW/css/z.css", "p{background:url(../img/gone.gif)}"},
        {"WWW/p1.htm", "<img src=\"img/gone.gif\">"}},
       {"missing|css/z.css|../img/gone.gif|2|2|later"}},
      {"two queries of one page are two things missing",
       {{"WWW/p1.htm", "<a href=\"list.asp?id=7\"><a href=\"list.asp?id=8\">"},
        {"WWW/p2.htm", "<a href=\"list.asp?id=8\">"}},
       {"missing|p1.htm|list.asp?id=7|1|1|", "missing|p1.htm|list.asp?id=8|2|2|"}},
      {"a script of another host on two pages",
       {{"WWW/p1.htm", "<script src=\"http://cdn.test/lib.js\"></script>"},
        {"WWW/p2.htm",
         "<script src=\"http://cdn.test/lib.js\"></script>"
         "<img src=\"http://cdn.test/lib.js\">"}},
       {"live|p1.htm|http://cdn.test/lib.js|3|2|later"}},
      {"links out of the site are not counted",
       {{"WWW/p1.htm", "<a href=\"http://other.test/\"><img src=\"http://other.test/\">"}},
       {"live|p1.htm|http://other.test/|1|1|"}},
  };
  // With one finding per missing request and no two requests here sharing an address, recapture
  // and missing match in size; on the other-host case, the <a href> adds nothing, so only the <img
  // src> is counted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files are written before the check and unlinked after it, so each case sees the clean copy
    // plus its own files only.
    for (const auto& [path, content] : c.files) box_.Write(path, content);
    CheckResult result = Check();
    std::vector<std::string> findings;
    // Unlike Findings this keeps CheckCopy's order, so with two findings the order is checked too.
    // Example: gone.png three times on p1 (the "#x" fragment folds into the same request) plus
    // once on p2 gives references 4 and pages 2; "later" comes from an <img> loading it.
    auto add = [&findings](const char* kind, const Finding& f) {
      findings.push_back(std::string(kind) + "|" + f.page + "|" + f.reference + "|" +
                         std::to_string(f.references) + "|" + std::to_string(f.pages) + "|" +
                         (f.loaded_later ? "later" : ""));
    };
    for (const Finding& f : result.missing) add("missing", f);
    for (const Finding& f : result.live) add("live", f);
    // In these cases, findings named only by <a> or <area> links carry no "later" mark; css/z.css
    // is described first because it sorts before p1.htm.
    EXPECT_EQ(findings, c.findings);
    EXPECT_EQ(result.recapture.size(), result.missing.size());
    for (const auto& [path, content] : c.files) ASSERT_EQ(unlink(box_.Native(path).c_str()), 0);
  }
}

TEST(IsFollowedLink, OnlyLinksAVisitorFollows) {
  const struct {
    const char* found_in;
    bool followed;
  } cases[] = {
      {"<a href> line 3", true},        {"<area href> line 9", true},
      {"<meta refresh> line 1", false}, {"<iframe src> line 5", false},
      {"<link href> line 2", false},    {"style sheet line 4", false},
      {"script request", false},        {"<img src> line 1", false},
  };
  // Only <a href> and <area href> count as followed; a refresh, frame, stylesheet link, script
  // request or image does not.
  for (const auto& c : cases) EXPECT_EQ(IsFollowedLink(c.found_in), c.followed) << c.found_in;
}

TEST_F(CopyCheckTest, FindingsCarryTheStatusSeenAtCaptureWhenKnown) {
  box_.Write("WWW/status.htm",
             "<img src=\"gone.png\"><img src=\"/gone.png\"><img src=\"never.png\">"
             "<script src=\"http://cdn.test/lib.js\"></script>"
             "<img src=\"http://cdn.test/lib.js\">");
  std::vector<std::string> asked;
  // Every address asked is recorded, so the test can count lookups as well as their answers.
  StatusLookup lookup = [&asked](const std::string& address) -> std::string {
    asked.push_back(address);
    if (address == "http://site.test/gone.png") return "404 Not Found";
    if (address == "http://cdn.test/lib.js") return "200 OK";
    return "";
  };
  CheckResult result = CheckCopy(box_.Native("WWW"), lookup);
  std::vector<std::string> statuses;
  for (const Finding& f : result.missing) statuses.push_back(f.reference + "=" + f.status);
  for (const Finding& f : result.live) statuses.push_back(f.reference + "=" + f.status);
  std::sort(statuses.begin(), statuses.end());
  // "gone.png" and "/gone.png" are one request: one finding, described by the first.
  EXPECT_EQ(statuses, (std::vector<std::string>{"gone.png=404 Not Found",
                                                "http://cdn.test/lib.js=200 OK", "never.png="}));
  // Once per finding.
  std::sort(asked.begin(), asked.end());
  // Three findings give three lookups, each with the absolute address: never.png is asked too and
  // answers empty, and gone.png is asked once for both of its references.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://cdn.test/lib.js", "http://site.test/gone.png",
                                             "http://site.test/never.png"}));
  // Without a lookup the same findings carry no status.
  for (const Finding& f : Check().missing) EXPECT_EQ(f.status, "") << f.reference;
}

TEST_F(CopyCheckTest, LinksFifosAndHugeFilesAreHandledSafely) {
  box_.Write("outside/bad.htm", "<img src=\"x-outside.png\">");
  ASSERT_EQ(symlink(box_.Native("outside/bad.htm").c_str(), box_.Native("WWW/linked.htm").c_str()),
            0);
  ASSERT_EQ(symlink(box_.Native("outside").c_str(), box_.Native("WWW/linked-folder").c_str()), 0);
  ASSERT_EQ(mkfifo(box_.Native("WWW/pipe.htm").c_str(), 0644), 0);
  // A sparse style sheet of 5 GiB: read up to the limit, never whole.
  int fd = open(box_.Native("WWW/css/huge.css").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 5 << 30 bytes is 5 GiB; ftruncate leaves the file sparse, so it takes no disk space.
  ASSERT_EQ(ftruncate(fd, off_t{5} << 30), 0);
  close(fd);
  CheckResult result = Check();
  // The counts are the clean copy's plus huge.css as a third style sheet: the symlinked page, the
  // symlinked folder and the fifo add no page, and x-outside.png gives no finding.
  EXPECT_EQ(result.pages_checked, 6);
  EXPECT_EQ(result.style_sheets_checked, 3);
  EXPECT_EQ(Findings(result), std::vector<std::string>{});
}

TEST_F(CopyCheckTest, HostileNamesAreCheckedLikeAnyOther) {
  box_.Write("WWW/\xD6\xD0 <q>&.htm", "<img src=\"\xE4\xB8\xAD.png\"><a href=\"%\">");
  std::vector<std::string> findings = Findings(Check());
  // Sorted as bytes, the "%" finding comes before the one whose reference starts with a high byte,
  // which fixes the two indexes.
  ASSERT_EQ(findings.size(), 2u);
  // A bare "%" gets no path in the copy, and its address keeps the "%" as written.
  EXPECT_EQ(findings[0], "missing|\xD6\xD0 <q>&.htm|%||http://site.test/%|<a href> line 1");
  // The non-ASCII reference stays raw in the reference and path fields and is percent-encoded byte
  // by byte in the address.
  EXPECT_EQ(findings[1],
            "missing|\xD6\xD0 <q>&.htm|\xE4\xB8\xAD.png|\xE4\xB8\xAD.png|"
            "http://site.test/%E4%B8%AD.png|<img src> line 1");
}

TEST(CopyCheck, AMissingFolderIsNotChecked) {
  // A missing folder gives checked false and zero counts, so a caller can tell "not checked" from
  // "nothing found".
  CheckResult result = CheckCopy("/nonexistent/WWW");
  EXPECT_FALSE(result.checked);
  EXPECT_EQ(result.pages_checked, 0);
}

}  // namespace
}  // namespace lanzhou::report
