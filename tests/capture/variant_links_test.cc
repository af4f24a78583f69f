/*
 * Tests how variant files, pages saved under another name because of their query, are gathered and
 * then linked to. VariantNamesOf builds a table from the placed files for one host.
 * RewriteVariantLinks uses that table to replace, in a page's bytes, each link that resolves to a
 * listed path and query. The tests cover quoted, unquoted, relative, query-only, entity-encoded
 * and CSS or srcset links.
 */
#include "capture/variant_links.h"

#include <gtest/gtest.h>

namespace lanzhou {
namespace {

// B and S turn text into Bytes and back, so inputs and results can be written as literals.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(VariantLinksTest, NamesByPathAndQuery) {
  std::vector<PlacedFile> placed = {
      {"http://site/a/list.asp?id=1", "a\\list.asp", true, false},
      {"http://site/a/list.asp?id=2", "a\\list@id=2.asp", true, true},
      {"http://site/", "index.htm", true, false},
      {"http://www.site/?p=2", "index@p=2.htm", true, true},
      {"page.htm", "page@x.htm", true, true},
  };
  VariantNames expected = {{"/a/list.asp", {{"id=2", "list@id=2.asp"}}},
                           {"/", {{"p=2", "index@p=2.htm"}}}};
  EXPECT_EQ(VariantNamesOf(placed, "site"), expected);
}

TEST(VariantLinksTest, LinksToVariantsLeadToTheirFiles) {
  const VariantNames names = {
      {"/a/list.asp", {{"id=2", "list@id=2.asp"}, {"a=1&b=2", "list@ab.asp"}}},
      {"/", {{"p=2", "index@p=2.htm"}}}};
  // page is the path the case's links are resolved against, as "../a/" from "/b/page.htm".
  const struct {
    const char* page;
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/page.htm", "<a href=\"/a/list.asp?id=2\">", "<a href=\"/a/list@id=2.asp\">"},
      {"/a/page.htm", "<a href='list.asp?id=2'>", "<a href='list@id=2.asp'>"},
      {"/a/page.htm", "<a href=list.asp?id=2>", "<a href=list@id=2.asp>"},
      {"/b/page.htm", "<a href=\"../a/list.asp?id=2#top\">", "<a href=\"../a/list@id=2.asp#top\">"},
      {"/b/c/page.htm", "<a href=\"../../a/./list.asp?id=2\">",
       "<a href=\"../../a/./list@id=2.asp\">"},
      {"/a/list.asp", "<a href=\"?id=2\">", "<a href=\"list@id=2.asp\">"},
      {"/", "<a href=\"/?p=2\">2</a> <a href=\"?p=2\">",
       "<a href=\"/index@p=2.htm\">2</a> <a href=\"index@p=2.htm\">"},
      {"/a/page.htm", "<a href=\"list.asp?a=1&amp;b=2\">", "<a href=\"list@ab.asp\">"},
      {"/a/page.htm", "<a href=\"list.asp?a=1&b=2\">", "<a href=\"list@ab.asp\">"},
      {"/a/page.htm", "url(list.asp?id=2) x", "url(list@id=2.asp) x"},
      {"/a/page.htm", "a,list.asp?id=2 2x", "a,list@id=2.asp 2x"},
      // Not a variant: another query, another folder, the first's own query, another host.
      {"/a/page.htm", "<a href=\"list.asp?id=23\">", "<a href=\"list.asp?id=23\">"},
      {"/b/page.htm", "<a href=\"list.asp?id=2\">", "<a href=\"list.asp?id=2\">"},
      {"/a/page.htm", "<a href=\"list.asp?id=1\">", "<a href=\"list.asp?id=1\">"},
      {"/a/page.htm", "<a href=\"//other/a/list.asp?id=2\">",
       "<a href=\"//other/a/list.asp?id=2\">"},
      {"/a/page.htm", "<a href=\"http://other/a/list.asp?id=2\">",
       "<a href=\"http://other/a/list.asp?id=2\">"},
      {"/a/page.htm", "<a href=\"/a/mylist.asp?id=2\">", "<a href=\"/a/mylist.asp?id=2\">"},
      {"/a/page.htm", "a ? b ?? c", "a ? b ?? c"},
      {"/a/page.htm", "", ""},
  };
  // A rewritten link keeps its own prefix ("../", "/", "./") and fragment; only the name and query
  // are replaced.
  for (const auto& c : cases)
    EXPECT_EQ(S(RewriteVariantLinks(B(c.in), c.page, names)), c.out) << c.page << " " << c.in;
}

}  // namespace
}  // namespace lanzhou
