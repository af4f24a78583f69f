/*
 * Checks the CSS scanner against small stylesheets. Each case turns the scanner's references into
 * strings of value, import mark and line, and compares them in order. The cases cover url()
 * quoting and escapes, comments and strings that hide url-like text, the forms of @import,
 * image-set lists, unclosed input, and counting lines from a chosen start.
 */
#include "report/css_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanzhou::report {
namespace {

// What the scanner gives, one string per reference: value, "@" for an import, and the line.
std::vector<std::string> Found(std::string_view css) {
  std::vector<std::string> out;
  for (const CssReference& ref : ScanCss(css))
    out.push_back(ref.value + (ref.import ? " @" : " ") + std::to_string(ref.line));
  return out;
}

TEST(ScanCss, RealWorldForms) {
  struct Case {
    const char* css;
    std::vector<std::string> expected;
  } cases[] = {
      {"a{background:url(img/a.png)}", {"img/a.png 1"}},
      {"a{background:url( 'img/b c.png' )}", {"img/b c.png 1"}},
      {"a{background:URL(\"x.gif\") no-repeat}", {"x.gif 1"}},
      {"a{background:url(  spaced.png  )}", {"spaced.png 1"}},
      {"a{b:url(\"q\\\"uote.png\")}", {"q\"uote.png 1"}},
      {"a{b:url(paren\\).png)}", {"paren).png 1"}},
      {"a{b:url(\\31 .png)}", {"1.png 1"}},
      {"a{b:url('\\4e2d.png')}", {"\xE4\xB8\xAD.png 1"}},
      {"a{b:url('long\\\nline.png')}", {"longline.png 1"}},
      {"/* url(commented.png) */ a{b:url(kept.png)}", {"kept.png 1"}},
      {"a{content:\"url(in-string.png)\"}", {}},
      {"@import \"base.css\";", {"base.css @1"}},
      {"@import 'print.css' print;", {"print.css @1"}},
      {"@IMPORT url(theme.css) screen;", {"theme.css @1"}},
      {"@import url(\"q.css\") layer(x);\na{b:url(y.png)}", {"q.css @1", "y.png 2"}},
      {"a{b:image-set(\"a.png\" 1x, \"a-2x.png\" 2x)}", {"a.png 1", "a-2x.png 1"}},
      {"a{b:-webkit-image-set(url(w.png) 1x, 'w2.png' 2x)}", {"w.png 1", "w2.png 1"}},
      {"a{b:image-set(\"i.avif\" type(\"image/avif\"), \"i.jpg\" type(\"image/jpeg\"))}",
       {"i.avif 1", "i.jpg 1"}},
      {"a{font-family:\"Not a url\"}\nb{c:url(d.png)}", {"d.png 2"}},
      {"\n\n@font-face{src:url(f.woff2) format(\"woff2\"),\n url(f.woff) format(\"woff\")}",
       {"f.woff2 3", "f.woff 4"}},
      {"a{b:url(data:image/png;base64,iVBOR==)}", {"data:image/png;base64,iVBOR== 1"}},
      {"a{b:url()}", {" 1"}},
      {"a{b:url(unterminated", {"unterminated 1"}},
      {"/* never closed url(x.png)", {}},
      {"a{b:'bad\nc:url(after.png)}", {"after.png 2"}},
      {"a{--my-url:url(var.png)}", {"var.png 1"}},
      {"a{b:myurl(x.png)}", {}},
  };
  // All cases share one test, so the css text is streamed onto a failure to name the case that
  // broke.
  for (const Case& c : cases) EXPECT_EQ(Found(c.css), c.expected) << c.css;
}

TEST(ScanCss, CountsLinesFromTheGivenFirstLine) {
  std::vector<CssReference> refs = ScanCss("\na{b:url(x.png)}", 10);
  ASSERT_EQ(refs.size(), 1u);
  // The second argument is the number of the first line, and the leading newline moves the url to
  // the next one: 10 + 1 = 11.
  EXPECT_EQ(refs[0].line, 11);
}

TEST(ScanCss, EscapesThatStandForNothingGiveTheReplacementCharacter) {
  std::vector<CssReference> refs = ScanCss("a{b:url('\\0 x\\D800 y\\110000 z')}");
  ASSERT_EQ(refs.size(), 1u);
  // A zero escape, a surrogate and a value above the Unicode range each become the three bytes of
  // the replacement character, and the space that ends each escape is consumed.
  EXPECT_EQ(refs[0].value, "\xEF\xBF\xBDx\xEF\xBF\xBDy\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace lanzhou::report
