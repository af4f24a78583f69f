// The report's text, written in pieces: gathered in a buffer that goes to a file whenever it
// holds a few hundred kilobytes (so that a report of any size never sits whole in memory),
// or kept whole for a caller that wants the text itself.
#ifndef REPORT_REPORT_OUTPUT_H_
#define REPORT_REPORT_OUTPUT_H_

#include <cstddef>
#include <string>

namespace lanzhou::report {

// What the buffer gathers before it is written out.
inline constexpr std::size_t kReportBufferBytes = std::size_t{256} << 10;

class ReportOutput {
 public:
  ReportOutput() = default;  // keeps the whole text
  // Writes to `fd` (not owned) whenever kReportBufferBytes are gathered, and at Finish.
  explicit ReportOutput(int fd) : fd_(fd) { text_.reserve(kReportBufferBytes * 2); }
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  // The buffer pieces are appended to; Spill() after a piece lets the buffer go out.
  std::string& text() { return text_; }
  void Spill() {
    if (fd_ >= 0 && text_.size() >= kReportBufferBytes) WriteOut();
  }
  // Writes what is left; false when any write to the file failed.
  bool Finish();
  // The whole text of an output that keeps it.
  std::string Take() { return std::move(text_); }

 private:
  void WriteOut();

  int fd_ = -1;
  bool failed_ = false;
  std::string text_;
};

// A file in a folder replaced whole: written under a temporary name beside it (created anew,
// never through a link), renamed over the old one only once all was written, removed otherwise.
class ReplacedFile {
 public:
  // `folder` and `name`: native. Check open() before writing.
  ReplacedFile(const std::string& folder, const std::string& name);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes the file and, when `written`, renames it over the target; false when that failed
  // or `written` was false (the temporary file is removed then).
  bool Commit(bool written);

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace lanzhou::report

#endif  // REPORT_REPORT_OUTPUT_H_
