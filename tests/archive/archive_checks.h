// Checks of the archives the program writes, made by readers we did not write: warcio (its
// parser through warc_check.cjs, its `index` and `cdx-index` commands) and `gzip -t`.
#ifndef TESTS_ARCHIVE_ARCHIVE_CHECKS_H_
#define TESTS_ARCHIVE_ARCHIVE_CHECKS_H_

#include <string>
#include <vector>

namespace lanzhou::testing {

// Why warcio cannot be used here (it could not be installed from the npm registry), or empty.
std::string WarcioUnavailable();

#define SKIP_WITHOUT_WARCIO()                                                            \
  do {                                                                                   \
    if (const std::string why = ::lanzhou::testing::WarcioUnavailable(); !why.empty())   \
      GTEST_SKIP() << "warcio is not available, so the archive is not checked: " << why; \
  } while (0)

struct CommandResult {
  int status = -1;
  std::string out;  // standard output
};

// Runs a shell command line (the tests' own paths, single-quoted with Quoted).
CommandResult RunShell(const std::string& command);
std::string Quoted(const std::string& text);

// What warc_check.cjs says about a WARC file: "<type> <offset> <length> <uri>" per record,
// and the faults it found.
struct WarcioReport {
  int status = -1;
  std::vector<std::string> records;
  std::vector<std::string> problems;
  std::string output;                      // all the checker printed, for failure messages
  std::vector<std::string> Types() const;  // the records' types, in file order
};
WarcioReport CheckWithWarcio(const std::string& warc);

// warcio cdx-index of the file, its lines sorted bytewise (each with its line end).
std::vector<std::string> WarcioCdxIndex(const std::string& warc);
// The number of records `warcio index` lists, or -1 when it fails.
int WarcioIndexCount(const std::string& warc);

// Every check of a WARC the program wrote, with gtest expectations: gzip -t passes, warcio's
// parser reads every record with its mandatory fields and verifying digests, `warcio index`
// lists them all, and `index` equals warcio's own CDXJ index line for line.
// Gives warcio's report on the file.
WarcioReport ExpectValidWarc(const std::string& warc, const std::vector<std::string>& index);

// The lines of a text file, each with its line end.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace lanzhou::testing

#endif  // TESTS_ARCHIVE_ARCHIVE_CHECKS_H_
