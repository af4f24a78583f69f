/*
 * Checks the report writers on a result whose text needs escaping. It covers the exact JSON shape,
 * the HTML page's escaping, links and summary, the status seen at capture, reference counts and
 * the HTML row limit. The file writer must stream the same bytes as the whole-string functions and
 * replace files without following links. Sample() builds the shared result, and Large() builds one
 * too big for the writer's buffer.
 */
#include "report/report_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "report/report_output.h"
#include "tests/support/sandbox.h"

namespace lanzhou::report {
namespace {

// One missing finding has a quote, a backslash, markup and a newline, and keeps the default
// counts, which the JSON shows as 1 and 1. One live finding sits on a page name that is not valid
// UTF-8, with 37 references on 12 pages.
CheckResult Sample() {
  CheckResult result;
  result.checked = true;
  result.pages_checked = 3;
  result.missing.push_back({"d/\"q\".htm", "<script>x</script>\\", "d/x\n.png",
                            "http://site.test/d/x%0A.png", "<img src> line 4"});
  result.live.push_back(
      {"\xD6\xD0.htm", "http://cdn.test/a.js", "", "http://cdn.test/a.js", "<script src> line 1"});
  result.live.back().references = 37;
  result.live.back().pages = 12;
  result.recapture.push_back("http://site.test/d/x%0A.png");
  return result;
}

TEST(ReportJson, HasTheShapeProgramsRead) {
  // The live entry has no path key, the bad page-name bytes become replacement characters, and the
  // last entry of each array has no trailing comma.
  EXPECT_EQ(ReportJson(Sample()),
            "{\n"
            "  \"pages_checked\": 3,\n"
            "  \"missing\": [\n"
            "    {\"page\": \"d/\\\"q\\\".htm\", \"reference\": \"<script>x</script>\\\\\", "
            "\"path\": \"d/x\\n.png\", \"address\": \"http://site.test/d/x%0A.png\", "
            "\"found_in\": \"<img src> line 4\", \"references\": 1, \"pages\": 1}\n"
            "  ],\n"
            "  \"live\": [\n"
            "    {\"page\": \"\xEF\xBF\xBD\xEF\xBF\xBD.htm\", \"reference\": "
            "\"http://cdn.test/a.js\", \"address\": \"http://cdn.test/a.js\", "
            "\"found_in\": \"<script src> line 1\", \"references\": 37, \"pages\": 12}\n"
            "  ],\n"
            "  \"recapture\": [\n"
            "    \"http://site.test/d/x%0A.png\"\n"
            "  ]\n"
            "}\n");
  // An empty result still gives all four lists, each written as [].
  EXPECT_EQ(ReportJson(CheckResult{}),
            "{\n  \"pages_checked\": 0,\n  \"missing\": [],\n  \"live\": [],\n"
            "  \"recapture\": []\n}\n");
}

TEST(ReportHtml, EscapesWhatTheCopyHolds) {
  const std::string html = ReportHtml(Sample());
  // The raw tag from the copy never appears, but its escaped form does, with the backslash left as
  // is.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;\\"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  // The summary comes before the pages.
  EXPECT_LT(html.find("resources missing"),
            html.find("<h2><a href=\"WWW/d/%22q%22.htm\">d/&quot;q&quot;.htm</a></h2>"));
  // Link targets are percent-encoded from the raw page bytes under WWW/, so the two bytes become
  // %D6%D0.
  EXPECT_NE(html.find("<a href=\"WWW/%D6%D0.htm\">"), std::string::npos);
  EXPECT_NE(html.find("<b>1</b>resources missing"), std::string::npos);
  // An empty result still produces a page, carrying a fixed message.
  EXPECT_NE(ReportHtml(CheckResult{}).find("网站完整"), std::string::npos);
}

TEST(ReportFiles, ShowTheStatusSeenAtCaptureWhereTheCacheKnewIt) {
  CheckResult result = Sample();
  result.missing.push_back({"a.htm", "gone.png", "gone.png", "http://site.test/gone.png",
                            "<img src> line 2", "404 <Not Found>"});
  const std::string json = ReportJson(result);
  // The status sits between found_in and the counts, and appears only where the finding carries
  // one.
  EXPECT_NE(json.find("\"found_in\": \"<img src> line 2\", \"status\": \"404 <Not Found>\", "
                      "\"references\": 1, \"pages\": 1}"),
            std::string::npos);
  // Entries the cache did not know have no status at all.
  EXPECT_EQ(json.find("\"status\""), json.rfind("\"status\""));
  const std::string html = ReportHtml(result);
  EXPECT_NE(html.find("<th>status at capture</th>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"status\">404 &lt;Not Found&gt;</td>"), std::string::npos);
  // The sample's two findings the cache did not know.
  size_t unknown = 0;
  // Entries without a status show a fixed not-cached cell, and the sample's missing and live
  // findings make 2.
  for (size_t at = html.find("<td class=\"status\">未缓存 not cached</td>");
       at != std::string::npos;
       at = html.find("<td class=\"status\">未缓存 not cached</td>", at + 1))
    ++unknown;
  EXPECT_EQ(unknown, 2u);
}

TEST(ReportHtml, CountsTheReferencesOfEachFinding) {
  CheckResult result = Sample();
  result.missing.push_back({"a.htm", "twice.png", "twice.png", "http://site.test/twice.png",
                            "<img src> line 2", "", 2, 1});
  const std::string html = ReportHtml(result);
  EXPECT_NE(html.find("<th>references in the copy</th>"), std::string::npos);
  // The count cell shows a bare number for one page and adds the page count when there are more:
  // 37 on 12 pages.
  for (const char* cell : {"<td class=\"count\">1</td></tr>", "<td class=\"count\">2</td></tr>",
                           "<td class=\"count\">37 (on 12 pages)</td></tr>"})
    EXPECT_NE(html.find(cell), std::string::npos) << cell;
  // Each finding once, under the page where it was first found.
  EXPECT_NE(html.find("a.htm</a></h2>"), std::string::npos);
  // find and rfind agreeing means the name appears in just one code cell.
  EXPECT_EQ(html.find("twice.png</code>"), html.rfind("twice.png</code>"));
}

// Occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Searching again from one past each match also counts overlapping occurrences.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReportHtml, ShowsFindingsUpToItsLimitAndSaysHowManyMoreTheJsonHolds) {
  CheckResult result = Sample();  // one missing on d/"q".htm, one live on another page
  // Three more missing findings on a.htm make 4 missing, 5 findings in all, and 4 addresses to
  // recapture.
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    result.missing.push_back(
        {"a.htm", name, name, std::string("http://site.test/") + name, "<img src> line 1"});
    result.recapture.push_back(std::string("http://site.test/") + name);
  }
  struct Case {
    size_t limit;
    size_t rows;
    const char* findings_note;
    const char* addresses_note;
  };
  // Limit 5 shows all 5 rows, limit 4 hides 1 finding, and limit 2 hides 3 findings and 2 of the 4
  // addresses, each cut list with its own note.
  for (const Case& c :
       {Case{5, 5, nullptr, nullptr}, Case{4, 4, "1 more findings are not shown here", nullptr},
        Case{2, 2, "3 more findings are not shown here", "2 more addresses are not shown here"}}) {
    const std::string html = ReportHtml(result, c.limit);
    EXPECT_EQ(Count(html, "<tr><td class=\"kind\">"), c.rows) << c.limit;
    // The limit caps the address list too, at min(limit, 4) items, so there are 4 at limit 5.
    EXPECT_EQ(Count(html, "<li>"), std::min<size_t>(c.limit, 4)) << c.limit;
    for (const char* note : {c.findings_note, c.addresses_note}) {
      if (note != nullptr) {
        EXPECT_NE(html.find(note), std::string::npos) << note;
      }
    }
    // There is one pointer to the JSON for each list that was cut.
    EXPECT_EQ(Count(html, "WWW-report.json lists every one"),
              (c.findings_note ? 1u : 0u) + (c.addresses_note ? 1u : 0u))
        << c.limit;
    // The summary counts everything, shown or not.
    EXPECT_NE(html.find("<b>4</b>resources missing"), std::string::npos);
  }
  // The JSON always lists every finding.
  EXPECT_EQ(Count(ReportJson(result), "\"found_in\""), 5u);
}

// Many findings of one page, with names to escape: more than the writer's buffer holds.
CheckResult Large() {
  CheckResult result = Sample();
  for (int i = 0; i < 6000; ++i) {
    // Each name holds markup, valid UTF-8 and a bad byte, so every row needs escaping and repair,
    // and 6000 rows exceed the buffer.
    const std::string name = "img/<" + std::to_string(i) + ">\xE4\xB8\xAD\xFF.png";
    result.missing.push_back({"big.htm", name, name, "http://site.test/" + name,
                              "<img src> line " + std::to_string(i), "404 Not Found"});
    result.recapture.push_back("http://site.test/" + name);
  }
  return result;
}

TEST(WriteReport, StreamsTheSameTextAsTheWholeReport) {
  testing::Sandbox box;
  const CheckResult result = Large();
  ASSERT_TRUE(WriteReport(box.path(), result));
  const std::string json = box.Read(kReportJsonName);
  // More than twice the buffer size means the text crossed that size at least twice while being
  // written.
  EXPECT_GT(json.size(), 2 * kReportBufferBytes);
  EXPECT_EQ(json, ReportJson(result));
  EXPECT_EQ(box.Read(kReportHtmlName), ReportHtml(result));
  // The temporary file, named with a leading dot and a .new suffix, is gone once the write
  // succeeds.
  EXPECT_FALSE(box.Exists(std::string(".") + kReportJsonName + ".new"));
}

TEST(WriteReport, ReplacesTheFilesWholeAndNeverFollowsALink) {
  testing::Sandbox box;
  box.Write("target.txt", "keep");
  // The report's own name is a link to a file that must stay untouched.
  ASSERT_EQ(symlink(box.Native("target.txt").c_str(), box.Native(kReportJsonName).c_str()), 0);
  // A link at the temporary name too: removed, never written through.
  ASSERT_EQ(symlink(box.Native("target.txt").c_str(),
                    box.Native(std::string(".") + kReportHtmlName + ".new").c_str()),
            0);
  // An old report is present to show it is replaced whole.
  box.Write(kReportHtmlName, "old");
  ASSERT_TRUE(WriteReport(box.path(), Sample()));
  // target.txt still reads "keep", so neither link was written through, and the files read back
  // equal the whole-string output.
  EXPECT_EQ(box.Read("target.txt"), "keep");
  EXPECT_EQ(box.Read(kReportJsonName), ReportJson(Sample()));
  EXPECT_EQ(box.Read(kReportHtmlName), ReportHtml(Sample()));
  // A folder that does not exist makes the write return false.
  EXPECT_FALSE(WriteReport(box.Native("no/such/folder"), Sample()));
}

}  // namespace
}  // namespace lanzhou::report
