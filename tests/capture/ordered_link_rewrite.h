// The reference for link rewriting: the forms replaced one whole pass after the other, as the
// definition reads. Only tests and the fuzz target use it, to check the one-pass rewriting.
#ifndef TESTS_CAPTURE_ORDERED_LINK_REWRITE_H_
#define TESTS_CAPTURE_ORDERED_LINK_REWRITE_H_

#include <string>
#include <string_view>
#include <vector>

namespace lanzhou::testing {

// Every occurrence of `form`, left to right, without overlap, becomes "/"; with `at_link_start`
// only an occurrence at the start or after one of the bytes a link begins after.
inline std::string ReplaceWholePass(const std::string& text, const std::string& form,
                                    bool at_link_start) {
  const std::string_view starters = " \t\r\n\f\"'`=(,>";
  std::string out;
  size_t i = 0;
  for (size_t at; (at = text.find(form, i)) != std::string::npos;) {
    bool begins = !at_link_start || at == 0 || starters.find(text[at - 1]) != std::string::npos;
    out.append(text, i, at - i);
    out += begins ? std::string("/") : text.substr(at, 1);
    i = at + (begins ? form.size() : 1);
  }
  out.append(text, i, std::string::npos);
  return out;
}

// The scheme forms, then the protocol-relative ones, each one whole pass.
inline std::string RewriteOneAfterTheOther(std::string text,
                                           const std::vector<std::string>& scheme_forms,
                                           const std::vector<std::string>& relative_forms) {
  for (const std::string& form : scheme_forms) text = ReplaceWholePass(text, form, false);
  for (const std::string& form : relative_forms) text = ReplaceWholePass(text, form, true);
  return text;
}

}  // namespace lanzhou::testing

#endif  // TESTS_CAPTURE_ORDERED_LINK_REWRITE_H_
