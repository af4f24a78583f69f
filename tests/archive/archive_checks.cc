/*
 * Runs outside programs over a WARC file and turns what they print into values and gtest
 * expectations. Each program goes through RunShell, which reads a shell line's standard output
 * through popen and keeps its exit code; every path in that line is wrapped by Quoted.
 * CheckWithWarcio sorts the checker's lines by prefix into records and problems. ExpectValidWarc
 * then combines gzip -t, that report, the record count from `warcio index` and the sorted `warcio
 * cdx-index` lines into one set of expectations.
 */
#include "tests/archive/archive_checks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lanzhou::testing {
namespace {

std::string Warcio() { return std::string(WARCIO_DIR) + "/node_modules/.bin/warcio"; }

}  // namespace

std::string WarcioUnavailable() {
  if (std::filesystem::exists(Warcio())) return {};
  std::ifstream why(std::string(WARCIO_DIR) + "/unavailable");
  std::stringstream text;
  text << why.rdbuf();
  // An empty or absent reason file still gives a non-empty reason, so SKIP_WITHOUT_WARCIO skips
  // whenever the command is missing.
  return text.str().empty() ? "it was not installed (the archive_install_warcio test installs it)"
                            : text.str();
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // Inside single quotes the shell takes each byte as it is except the quote itself, so each '
  // becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult RunShell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.out.append(buffer, n);
  const int raw = pclose(pipe);
  // A child ended by a signal reports -1, as a failed popen does.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    // A last line without a newline is kept too: "a\nb" gives "a\n" and "b"; an empty text gives
    // no lines.
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, next - pos));
    pos = next;
  }
  return lines;
}

std::vector<std::string> WarcioReport::Types() const {
  std::vector<std::string> types;
  for (const std::string& r : records) types.push_back(r.substr(0, r.find(' ')));
  return types;
}

WarcioReport CheckWithWarcio(const std::string& warc) {
  const CommandResult run = RunShell("node " + Quoted(WARC_CHECK_SCRIPT) + " " +
                                     Quoted(WARCIO_DIR) + " " + Quoted(warc) + " 2>&1");
  WarcioReport report;
  report.status = run.status;
  report.output = run.out;
  for (std::string line : LinesOf(run.out)) {
    // The prefix is matched on the line without its end; substr(7) and substr(8) drop "RECORD "
    // and "PROBLEM " with their space.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.rfind("RECORD ", 0) == 0)
      report.records.push_back(line.substr(7));
    else if (line.rfind("PROBLEM ", 0) == 0)
      report.problems.push_back(line.substr(8));
  }
  return report;
}

std::vector<std::string> WarcioCdxIndex(const std::string& warc) {
  const CommandResult run = RunShell(Quoted(Warcio()) + " cdx-index " + Quoted(warc));
  EXPECT_EQ(run.status, 0) << "warcio cdx-index failed on " << warc;
  std::vector<std::string> lines = LinesOf(run.out);
  // Sorted so the comparison does not depend on the order in which warcio lists the records.
  std::sort(lines.begin(), lines.end());
  return lines;
}

int WarcioIndexCount(const std::string& warc) {
  const CommandResult run = RunShell(Quoted(Warcio()) + " index " + Quoted(warc));
  if (run.status != 0) return -1;
  return static_cast<int>(LinesOf(run.out).size());
}

WarcioReport ExpectValidWarc(const std::string& warc, const std::vector<std::string>& index) {
  EXPECT_EQ(RunShell("gzip -t " + Quoted(warc) + " 2>&1").status, 0) << "gzip -t fails on " << warc;
  const WarcioReport report = CheckWithWarcio(warc);
  EXPECT_EQ(report.status, 0) << report.output;
  EXPECT_TRUE(report.problems.empty()) << ::testing::PrintToString(report.problems);
  EXPECT_FALSE(report.records.empty());
  EXPECT_EQ(WarcioIndexCount(warc), static_cast<int>(report.records.size()));
  EXPECT_EQ(WarcioCdxIndex(warc), index);
  return report;
}

}  // namespace lanzhou::testing
