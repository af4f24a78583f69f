// Text from a copy (names, references, addresses: any bytes) made safe for the report: valid
// UTF-8, then escaped for a JSON string or for HTML.
#ifndef REPORT_ESCAPED_TEXT_H_
#define REPORT_ESCAPED_TEXT_H_

#include <string>
#include <string_view>

namespace lanzhou::report {

// `text` with every byte that does not belong to a valid UTF-8 sequence (overlong forms,
// surrogates and values beyond U+10FFFF included) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// A JSON string literal for `text`, quotes included: `"` and `\` escaped, control characters
// as \n, \t, ... or \u00XX, U+2028 and U+2029 as \u2028 and \u2029 (so that the result is also
// safe inside a script), invalid UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

// `text` for HTML text or a quoted attribute: & < > " ' escaped, invalid UTF-8 as U+FFFD,
// control characters other than tab and line end dropped.
std::string HtmlEscaped(std::string_view text);

// The same, appended to `out` without a string of their own (the report's writers use these).
void AppendJsonString(std::string& out, std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace lanzhou::report

#endif  // REPORT_ESCAPED_TEXT_H_
