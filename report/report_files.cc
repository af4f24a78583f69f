/*
 * Builds the check's report in two forms: a JSON listing of every finding and an HTML page capped
 * at a row limit. Both are appended piece by piece to a ReportOutput, and Spill after each row or
 * array member lets an output tied to a file write its buffer out, so large reports stream.
 * ReportJson and ReportHtml instead keep the whole text and take it. WriteReport writes each form
 * through a ReplacedFile, which takes the file's name only when every write succeeded. The HTML
 * groups findings by the page they were first found on, while the JSON keeps the result's own
 * order.
 */
#include "report/report_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>
#include <vector>

#include "report/escaped_text.h"
#include "report/report_output.h"

namespace lanzhou::report {
namespace {

void AppendNumber(std::string& out, std::size_t n) {
  char digits[24];
  // to_chars writes plain decimal digits with no terminator; 24 chars exceed the 20 digits of the
  // largest 64-bit size_t.
  const auto end = std::to_chars(digits, digits + sizeof(digits), n).ptr;
  out.append(digits, end);
}

void JsonField(std::string& out, const char* name, std::string_view value) {
  // Every field after the first begins with ", ", so JsonEntry writes the first member, page,
  // itself.
  out += ", \"";
  out += name;
  out += "\": ";
  AppendJsonString(out, value);
}

// Path is written only when `with_path` (missing findings), and status only when the cache knew
// the address, e.g. {"page": "a.htm", ..., "references": 3, "pages": 1}.
void JsonEntry(std::string& out, const Finding& f, bool with_path) {
  out += "    {\"page\": ";
  AppendJsonString(out, f.page);
  JsonField(out, "reference", f.reference);
  if (with_path) JsonField(out, "path", f.path);
  JsonField(out, "address", f.address);
  JsonField(out, "found_in", f.found_in);
  if (!f.status.empty()) JsonField(out, "status", f.status);
  out += ", \"references\": ";
  AppendNumber(out, f.references);
  out += ", \"pages\": ";
  AppendNumber(out, f.pages);
  out += '}';
}

// `items` as the members of a JSON array, each formatted by `format(text, item)`.
template <typename T, typename Format>
void JsonArray(ReportOutput& out, const std::vector<T>& items, Format format) {
  // Members go one per line with a comma after all but the last; Spill runs only between whole
  // members.
  if (items.empty()) {
    out.text() += "[]";
    return;
  }
  out.text() += "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    format(out.text(), items[i]);
    out.text() += i + 1 < items.size() ? ",\n" : "\n";
    out.Spill();
  }
  out.text() += "  ]";
}

constexpr char kStyle[] =
    "body{font:15px/1.5 system-ui,sans-serif;margin:2em auto;max-width:72em;padding:0 1em;"
    "color:#222}h1{font-size:1.5em}h2{font-size:1.1em;margin-top:2em;word-break:break-all}"
    ".summary{display:flex;gap:1em;flex-wrap:wrap}.summary div{border:1px solid #ccc;"
    "border-radius:6px;padding:.6em 1.2em}.summary b{display:block;font-size:1.6em}"
    ".bad b{color:#b00020}.warn b{color:#a15c00}.ok b{color:#1b7f3b}"
    "table{border-collapse:collapse;width:100%}th,td{border-bottom:1px solid #e4e4e4;"
    "padding:.3em .5em;text-align:left;vertical-align:top;word-break:break-all}"
    "th{background:#f5f5f5;word-break:normal}.kind,.status,.count{white-space:nowrap}h2 "
    "a{color:inherit}";

// `css_class` picks the count's colour from kStyle: ok green, warn amber, bad red.
void SummaryBox(std::string& out, const char* css_class, size_t count, const char* label) {
  out += "<div class=\"";
  out += css_class;
  out += "\"><b>";
  AppendNumber(out, count);
  out += "</b>";
  out += label;
  out += "</div>";
}

// The status column of an address the browser cache did not hold at capture.
constexpr char kNotCached[] = "未缓存 not cached";

// `finding` points into result.missing or result.live, so a Row is valid only while that result
// lives.
struct Row {
  const char* kind;
  const Finding* finding;
};

// How many references name a finding: "1", "3", "37 (on 12 pages)".
void AppendCount(std::string& out, const Finding& f) {
  AppendNumber(out, f.references);
  // One page prints only the count, e.g. 3 references on 1 page gives "3", while 37 on 12 pages
  // gives "37 (on 12 pages)".
  if (f.pages <= 1) return;
  out += " (on ";
  AppendNumber(out, f.pages);
  out += " pages)";
}

void AppendCell(std::string& out, const char* open, std::string_view text, const char* close) {
  out += open;
  AppendHtmlEscaped(out, text);
  out += close;
}

void RowHtml(std::string& out, const Row& row) {
  const Finding& f = *row.finding;
  out += "<tr><td class=\"kind\">";
  out += row.kind;
  AppendCell(out, "</td><td>", f.found_in, "</td>");
  AppendCell(out, "<td><code>", f.reference, "</code></td>");
  // Falls back to the original address when the finding has no path in the copy.
  AppendCell(out, "<td>", f.path.empty() ? f.address : f.path, "</td>");
  AppendCell(out, "<td>", f.address, "</td><td class=\"status\">");
  // An empty status means the cache did not hold the address at capture.
  if (f.status.empty())
    out += kNotCached;
  else
    AppendHtmlEscaped(out, f.status);
  out += "</td><td class=\"count\">";
  AppendCount(out, f);
  out += "</td></tr>\n";
}

// A link from the report (beside WWW) to a file of the copy, opened from disk: every byte but
// letters, digits, "-._~" and "/" percent-encoded.
void AppendCopyLink(std::string& out, std::string_view page) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "WWW/";
  for (char c : page) {
    // The cast keeps std::isalnum defined for UTF-8 bytes above 0x7F; for example "a b.htm"
    // becomes "WWW/a%20b.htm", and each byte of a non-ASCII name becomes its own %XX.
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

void PageHeading(std::string& out, std::string_view page) {
  out += "<h2><a href=\"";
  AppendCopyLink(out, page);
  out += "\">";
  AppendHtmlEscaped(out, page);
  out +=
      "</a></h2>\n<table><tr><th>kind</th><th>found in</th>"
      "<th>reference</th><th>path in the copy / address</th><th>original address</th>"
      "<th>status at capture</th><th>references in the copy</th></tr>\n";
}

// What the page leaves out beyond its limit, `noun` counted.
void NotShown(std::string& out, std::size_t count, const char* noun) {
  out += "<p class=\"more\">";
  AppendNumber(out, count);
  out += std::string(" more ") + noun + " not shown here; " + kReportJsonName +
         " lists every one.</p>\n";
}

// Per page (or style sheet), in name order, the findings first found there, up to `limit`.
void PagesHtml(ReportOutput& out, const CheckResult& result, std::size_t limit) {
  // The map orders pages by name, and its keys view strings inside the findings. Within a page,
  // all missing rows precede live rows because missing is pushed first.
  std::map<std::string_view, std::vector<Row>> by_page;
  for (const Finding& f : result.missing) by_page[f.page].push_back({"缺失 missing", &f});
  for (const Finding& f : result.live) by_page[f.page].push_back({"网上 live", &f});
  std::size_t shown = 0;
  for (const auto& [page, rows] : by_page) {
    // `limit` counts rows across all pages, not per page; stopping before the heading avoids an
    // empty table, though a page cut mid-way still gets its closing tag.
    if (shown == limit) break;
    PageHeading(out.text(), page);
    for (size_t i = 0; i < rows.size() && shown < limit; ++i, ++shown) {
      RowHtml(out.text(), rows[i]);
      out.Spill();
    }
    out.text() += "</table>\n";
  }
  const std::size_t all = result.missing.size() + result.live.size();
  // For example, with limit 10000 and 10500 findings, the page ends by saying 500 more are in the
  // JSON.
  if (shown < all) NotShown(out.text(), all - shown, "findings are");
}

// What the check in the browser engine covered, when it ran or was asked to and could not.
std::string EngineHtml(const CheckResult& result) {
  // An engine error is reported even when engine_checked is set; otherwise nothing is said unless
  // the engine ran.
  if (!result.engine_error.empty()) {
    return "<p>Not opened in a browser: " + HtmlEscaped(result.engine_error) +
           "; what scripts request is not checked.</p>\n";
  }
  if (!result.engine_checked) return {};
  std::string out = "<p>Opened in a browser: " + std::to_string(result.engine_pages) +
                    (result.engine_pages == 1 ? " page" : " pages");
  if (result.engine_pages_not_checked > 0) {
    out += "; " + std::to_string(result.engine_pages_not_checked) +
           " not checked there (beyond the limit, not opened, or the check was stopped)";
  }
  return out + ".</p>\n";
}

void WriteJson(ReportOutput& out, const CheckResult& result) {
  std::string& text = out.text();
  text += "{\n  \"pages_checked\": ";
  AppendNumber(text, static_cast<size_t>(result.pages_checked));
  text += ",\n";
  // The engine counts appear only when the engine ran, so a static-only report has just
  // pages_checked and the three arrays.
  if (result.engine_checked) {
    text +=
        "  \"engine_pages_checked\": " + std::to_string(result.engine_pages) +
        ",\n  \"engine_pages_not_checked\": " + std::to_string(result.engine_pages_not_checked) +
        ",\n";
  }
  out.text() += "  \"missing\": ";
  JsonArray(out, result.missing, [](std::string& t, const Finding& f) { JsonEntry(t, f, true); });
  out.text() += ",\n  \"live\": ";
  JsonArray(out, result.live, [](std::string& t, const Finding& f) { JsonEntry(t, f, false); });
  out.text() += ",\n  \"recapture\": ";
  // Each recapture member is a bare JSON string of an address.
  JsonArray(out, result.recapture, [](std::string& t, const std::string& a) {
    t += "    ";
    AppendJsonString(t, a);
  });
  out.text() += "\n}\n";
}

void WriteHtml(ReportOutput& out, const CheckResult& result, std::size_t limit) {
  std::string& text = out.text();
  text +=
      "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\">"
      "<title>检查结果 — WWW</title><style>";
  text += kStyle;
  text += "</style></head><body>\n<h1>检查结果 — WWW</h1>\n<div class=\"summary\">";
  SummaryBox(text, "ok", static_cast<size_t>(result.pages_checked), "pages checked");
  SummaryBox(text, result.missing.empty() ? "ok" : "bad", result.missing.size(),
             "resources missing");
  SummaryBox(text, result.live.empty() ? "ok" : "warn", result.live.size(),
             "references still on the web");
  text += "</div>\n";
  text += EngineHtml(result);
  // When nothing is missing or live, one sentence replaces all tables; the recapture list below
  // may still appear.
  if (result.missing.empty() && result.live.empty()) {
    text += "<p>网站完整: every reference of the copy is served by the copy.</p>\n";
  } else {
    PagesHtml(out, result, limit);
  }
  if (!result.recapture.empty()) {
    out.text() += "<h2>To capture again</h2>\n<ul>\n";
    // The recapture list is capped by the same `limit`, separately from the findings.
    const std::size_t shown = std::min(limit, result.recapture.size());
    for (std::size_t i = 0; i < shown; ++i) {
      AppendCell(out.text(), "<li>", result.recapture[i], "</li>\n");
      out.Spill();
    }
    out.text() += "</ul>\n";
    if (shown < result.recapture.size())
      NotShown(out.text(), result.recapture.size() - shown, "addresses are");
  }
  out.text() += "</body></html>\n";
}

// Writes one file of the report through `write`, replacing it whole.
template <typename Write>
bool WriteFile(const std::string& folder, const char* name, Write write) {
  // The ReportOutput borrows the descriptor; Finish must run before Commit, which closes it, and a
  // failed open returns false without calling `write`.
  ReplacedFile file(folder, name);
  if (!file.open()) return false;
  ReportOutput out(file.fd());
  write(out);
  return file.Commit(out.Finish());
}

}  // namespace

// A ReportOutput without a descriptor never writes out, so Spill does nothing and Take gives the
// whole text.
std::string ReportJson(const CheckResult& result) {
  ReportOutput out;
  WriteJson(out, result);
  return out.Take();
}

std::string ReportHtml(const CheckResult& result, std::size_t row_limit) {
  ReportOutput out;
  WriteHtml(out, result, row_limit);
  return out.Take();
}

bool WriteReport(const std::string& folder, const CheckResult& result) {
  // The JSON is written even when the HTML failed; true only if both were committed.
  const bool html = WriteFile(folder, kReportHtmlName, [&result](ReportOutput& out) {
    WriteHtml(out, result, kHtmlRowLimit);
  });
  const bool json =
      WriteFile(folder, kReportJsonName, [&result](ReportOutput& out) { WriteJson(out, result); });
  return html && json;
}

}  // namespace lanzhou::report
