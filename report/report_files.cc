#include "report/report_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "report/escaped_text.h"

namespace lanzhou::report {
namespace {

std::string JsonEntry(const Finding& f, bool with_path) {
  std::string out =
      "    {\"page\": " + JsonString(f.page) + ", \"reference\": " + JsonString(f.reference);
  if (with_path) out += ", \"path\": " + JsonString(f.path);
  out += ", \"address\": " + JsonString(f.address) + ", \"found_in\": " + JsonString(f.found_in);
  if (!f.status.empty()) out += ", \"status\": " + JsonString(f.status);
  return out + "}";
}

template <typename T, typename Format>
std::string JsonArray(const std::vector<T>& items, Format format) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    out += format(items[i]);
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  return out + "  ]";
}

constexpr char kStyle[] =
    "body{font:15px/1.5 system-ui,sans-serif;margin:2em auto;max-width:72em;padding:0 1em;"
    "color:#222}h1{font-size:1.5em}h2{font-size:1.1em;margin-top:2em;word-break:break-all}"
    ".summary{display:flex;gap:1em;flex-wrap:wrap}.summary div{border:1px solid #ccc;"
    "border-radius:6px;padding:.6em 1.2em}.summary b{display:block;font-size:1.6em}"
    ".bad b{color:#b00020}.warn b{color:#a15c00}.ok b{color:#1b7f3b}"
    "table{border-collapse:collapse;width:100%}th,td{border-bottom:1px solid #e4e4e4;"
    "padding:.3em .5em;text-align:left;vertical-align:top;word-break:break-all}"
    "th{background:#f5f5f5;word-break:normal}.kind,.status{white-space:nowrap}h2 a{color:inherit}";

std::string SummaryBox(const char* css_class, size_t count, const char* label) {
  return std::string("<div class=\"") + css_class + "\"><b>" + std::to_string(count) + "</b>" +
         label + "</div>";
}

// The status column of an address the browser cache did not hold at capture.
constexpr char kNotCached[] = "未缓存 not cached";

struct Row {
  const char* kind;
  const Finding* finding;
};

std::string RowHtml(const Row& row) {
  const Finding& f = *row.finding;
  std::string where = HtmlEscaped(f.path.empty() ? f.address : f.path);
  return "<tr><td class=\"kind\">" + std::string(row.kind) + "</td><td>" + HtmlEscaped(f.found_in) +
         "</td><td><code>" + HtmlEscaped(f.reference) + "</code></td><td>" + where + "</td><td>" +
         HtmlEscaped(f.address) + "</td><td class=\"status\">" +
         (f.status.empty() ? std::string(kNotCached) : HtmlEscaped(f.status)) + "</td></tr>\n";
}

// A link from the report (beside WWW) to a file of the copy, opened from disk: every byte but
// letters, digits, "-._~" and "/" percent-encoded.
std::string CopyLink(const std::string& page) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "WWW/";
  for (char c : page) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string PagesHtml(const CheckResult& result) {
  std::map<std::string, std::vector<Row>> by_page;
  for (const Finding& f : result.missing) by_page[f.page].push_back({"缺失 missing", &f});
  for (const Finding& f : result.live) by_page[f.page].push_back({"网上 live", &f});
  std::string out;
  for (const auto& [page, rows] : by_page) {
    out += "<h2><a href=\"" + CopyLink(page) + "\">" + HtmlEscaped(page) +
           "</a></h2>\n<table><tr><th>kind</th><th>found in</th>"
           "<th>reference</th><th>path in the copy / address</th><th>original address</th>"
           "<th>status at capture</th></tr>\n";
    for (const Row& row : rows) out += RowHtml(row);
    out += "</table>\n";
  }
  return out;
}

bool WriteWhole(const std::string& folder, const std::string& name, const std::string& content) {
  const std::string target = folder + "/" + name;
  const std::string temporary = folder + "/." + name + ".new";
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = close(fd) == 0 && done == content.size();
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// What the check in the browser engine covered, when it ran or was asked to and could not.
std::string EngineHtml(const CheckResult& result) {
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

}  // namespace

std::string ReportJson(const CheckResult& result) {
  std::string out = "{\n  \"pages_checked\": " + std::to_string(result.pages_checked) + ",\n";
  if (result.engine_checked) {
    out += "  \"engine_pages_checked\": " + std::to_string(result.engine_pages) +
           ",\n  \"engine_pages_not_checked\": " + std::to_string(result.engine_pages_not_checked) +
           ",\n";
  }
  out += "  \"missing\": " +
         JsonArray(result.missing, [](const Finding& f) { return JsonEntry(f, true); }) + ",\n";
  out += "  \"live\": " +
         JsonArray(result.live, [](const Finding& f) { return JsonEntry(f, false); }) + ",\n";
  out += "  \"recapture\": " +
         JsonArray(result.recapture, [](const std::string& a) { return "    " + JsonString(a); }) +
         "\n}\n";
  return out;
}

std::string ReportHtml(const CheckResult& result) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\">"
      "<title>检查结果 — WWW</title><style>";
  out += kStyle;
  out += "</style></head><body>\n<h1>检查结果 — WWW</h1>\n<div class=\"summary\">";
  out += SummaryBox("ok", static_cast<size_t>(result.pages_checked), "pages checked");
  out +=
      SummaryBox(result.missing.empty() ? "ok" : "bad", result.missing.size(), "resources missing");
  out += SummaryBox(result.live.empty() ? "ok" : "warn", result.live.size(),
                    "references still on the web");
  out += "</div>\n";
  out += EngineHtml(result);
  if (result.missing.empty() && result.live.empty()) {
    out += "<p>网站完整: every reference of the copy is served by the copy.</p>\n";
  } else {
    out += PagesHtml(result);
  }
  if (!result.recapture.empty()) {
    out += "<h2>To capture again</h2>\n<ul>\n";
    for (const std::string& address : result.recapture)
      out += "<li>" + HtmlEscaped(address) + "</li>\n";
    out += "</ul>\n";
  }
  return out + "</body></html>\n";
}

bool WriteReport(const std::string& folder, const CheckResult& result) {
  const bool html = WriteWhole(folder, kReportHtmlName, ReportHtml(result));
  const bool json = WriteWhole(folder, kReportJsonName, ReportJson(result));
  return html && json;
}

}  // namespace lanzhou::report
