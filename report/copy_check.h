// The static check of a finished copy: every HTML page and style sheet of WWW is read (links
// are not followed, only regular files, each read up to kFileReadLimit), every reference is
// resolved as the served copy resolves it, and what the copy lacks is listed. Linear in the
// copy's size: each file is read once, and each distinct request is looked up once. Files
// are read and parsed on a second thread while the first resolves what they name.
#ifndef REPORT_COPY_CHECK_H_
#define REPORT_COPY_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lanzhou::report {

// A larger file is checked up to this many bytes.
inline constexpr std::int64_t kFileReadLimit = std::int64_t{16} << 20;

struct Finding {
  std::string page;       // the page (or style sheet) in the copy, relative to WWW
  std::string reference;  // as written
  std::string path;       // missing: the path in the copy it resolves to; live: empty
  std::string address;    // the original address it stands for
  std::string found_in;   // "<img srcset> line 4", "style sheet line 2", ...
  // What the browser cache stored for the address at capture ("404 Not Found"); empty when
  // the cache does not know it. Initialized so that a finding written with the five fields
  // above leaves it empty without a warning.
  std::string status = {};
};

struct CheckResult {
  int pages_checked = 0;  // HTML pages read
  int style_sheets_checked = 0;
  std::vector<Finding> missing;
  std::vector<Finding> live;
  std::vector<std::string> recapture;  // the addresses of what is missing, once each
  bool checked = false;                // false when WWW could not be read at all
  std::vector<std::string> pages;      // the HTML pages read, relative to WWW, in name order
  // The check in a browser engine (engine_check.h), when it ran: the pages it opened, those it
  // left unchecked (beyond its cap, failing to open, or after a stop), and how long it took.
  bool engine_checked = false;
  int engine_pages = 0;
  int engine_pages_not_checked = 0;
  double engine_seconds = 0;
  std::string engine_error;  // why the engine could not check, when a front end asked it to
};

// The status the capture saw for an original address ("200 OK", "404 Not Found"), or empty
// when it does not know the address.
using StatusLookup = std::function<std::string(const std::string& address)>;

// Checks the copy in the native folder `www` (its address map `www` + ".map"). With
// `status_at_capture`, each finding carries the status it gives for the finding's address
// (asked once per distinct missing request).
CheckResult CheckCopy(const std::string& www, const StatusLookup& status_at_capture = {});

}  // namespace lanzhou::report

#endif  // REPORT_COPY_CHECK_H_
