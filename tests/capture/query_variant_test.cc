#include "capture/query_variant.h"

#include <gtest/gtest.h>

#include "capture/path_guard.h"

namespace lanzhou {
namespace {

TEST(QueryVariantTest, QueriesAndTheRestOfTheAddress) {
  const struct {
    const char* address;
    const char* without;
    const char* query;
  } cases[] = {
      {"http://s/list.asp?id=2", "http://s/list.asp", "id=2"},
      {"http://s/?p=2", "http://s/", "p=2"},
      {"http://s/", "http://s/", ""},
      {"http://s/a?", "http://s/a", ""},
      {"http://s/a?x=1#top", "http://s/a", "x=1"},
      {"http://s/a#top?x=1", "http://s/a", ""},
      {"http://s/a?u=/x/y?z", "http://s/a", "u=/x/y?z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutQuery(c.address), c.without) << c.address;
    EXPECT_EQ(QueryOf(c.address), c.query) << c.address;
  }
  EXPECT_TRUE(DifferOnlyInQuery("http://s/list.asp?id=1", "http://s/list.asp?id=2"));
  EXPECT_TRUE(DifferOnlyInQuery("http://s/", "http://s/?p=2"));
  EXPECT_FALSE(DifferOnlyInQuery("http://s/list.asp?id=1", "http://s/list.asp?id=1"));
  EXPECT_FALSE(DifferOnlyInQuery("http://s/a/", "http://s/a/index.htm"));
  EXPECT_FALSE(DifferOnlyInQuery("http://s/a.asp?x", "https://s/a.asp?y"));
}

TEST(QueryVariantTest, NamesAreReadableSafeAndBounded) {
  const struct {
    const char* name;
    const char* query;
    const char* variant;
  } cases[] = {
      {"list.asp", "id=2", "list@id=2.asp"},
      {"index.htm", "p=2", "index@p=2.htm"},
      {"index.htm", "", "index@.htm"},
      {"x.php", "a=1,b-2_c.d~e", "x@a=1,b-2_c.d~e.php"},
      {"noext", "q=1", "noext@q=1"},
      {".hidden", "q=1", ".hidden@q=1"},
      {"a.tar.gz", "v=1", "a.tar@v=1.gz"},
      // Any other byte becomes "_", and a hash of the whole query (32-bit FNV-1a, the same
      // on every run) tells them apart.
      {"x.php", "a=1&b=2", "x@a=1_b=2~d3bb1579.php"},
      {"x.php", "a=1;b=2", "x@a=1_b=2~6b17dc0c.php"},
      {"x.php", "../../etc", "x@.._.._etc~cb7d5d3f.php"},
      {"x.php", "u=/a\\b%2f", "x@u=_a_b_2f~fa0b67a0.php"},
  };
  for (const auto& c : cases) {
    Text variant = QueryVariantName(c.name, c.query);
    EXPECT_EQ(variant, c.variant) << c.query;
    EXPECT_EQ(variant.find('/'), Text::npos) << c.query;
    EXPECT_EQ(variant.find('\\'), Text::npos) << c.query;
    EXPECT_TRUE(StaysInside(variant)) << c.query;
  }
}

TEST(QueryVariantTest, LongQueriesAndNamesAreCut) {
  const std::string long_query(5000, 'q');
  Text variant = QueryVariantName("page.htm", long_query);
  EXPECT_LE(variant.size(), size_t{kVariantNameLimit});
  EXPECT_EQ(variant.substr(0, 5 + kReadableQueryLimit), "page@" + std::string(64, 'q'));
  EXPECT_NE(variant, QueryVariantName("page.htm", long_query + "r"));
  EXPECT_TRUE(variant.ends_with(".htm"));

  const std::string long_name = std::string(250, 'n') + ".htm";
  variant = QueryVariantName(long_name, "id=2");
  EXPECT_EQ(variant.size(), size_t{kVariantNameLimit});
  EXPECT_TRUE(variant.ends_with("@id=2.htm"));

  // A stem of double-byte characters is never cut inside one.
  std::string gbk_stem;
  for (int i = 0; i < 150; ++i) gbk_stem += "\xc4\xe3";
  variant = QueryVariantName(gbk_stem + ".htm", "id=2");
  EXPECT_LE(variant.size(), size_t{kVariantNameLimit});
  EXPECT_EQ((variant.size() - std::string("@id=2.htm").size()) % 2, 0u);

  // Separators in a hostile name do not survive; a GBK second byte 0x5C is no separator.
  EXPECT_EQ(QueryVariantName("a/..\\b.htm", "x"), "a_.._b@x.htm");
  EXPECT_EQ(QueryVariantName("\xb1\x5c.htm", "x"), "\xb1\x5c@x.htm");
}

}  // namespace
}  // namespace lanzhou
