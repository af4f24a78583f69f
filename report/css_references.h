// The addresses a style sheet names: every url() (quoted or not, image-set() and its bare
// strings included) and every @import (a string or a url()). The scanner reads CSS as the
// tokenizer of a browser does for these forms: comments are skipped, strings end at their own
// quote, escapes ("\" and up to six hexadecimal digits, or "\" and any other character) give
// the character they stand for, and a line end inside a string ends it unread.
#ifndef REPORT_CSS_REFERENCES_H_
#define REPORT_CSS_REFERENCES_H_

#include <string>
#include <string_view>
#include <vector>

namespace lanzhou::report {

struct CssReference {
  std::string value;    // the address as the style sheet means it, escapes resolved (UTF-8)
  int line = 1;         // the line it starts on, counting from `first_line`
  bool import = false;  // named by @import
};

// The references of the style sheet text `css`, in order. Linear in its length.
std::vector<CssReference> ScanCss(std::string_view css, int first_line = 1);

}  // namespace lanzhou::report

#endif  // REPORT_CSS_REFERENCES_H_
