// The static check of a finished copy: every HTML page and style sheet of WWW is read (links
// are not followed, only regular files, each read up to kFileReadLimit), every reference is
// resolved as the served copy resolves it, and what the copy lacks is listed. Linear in the
// copy's size: each file is read once, and each distinct request is looked up once. Files
// are read, parsed and resolved on scanning threads (scanned_files.h) while the caller's
// thread looks up what the files before them name.
#ifndef REPORT_COPY_CHECK_H_
#define REPORT_COPY_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lanzhou::report {

// A larger file is checked up to this many bytes.
inline constexpr std::int64_t kFileReadLimit = std::int64_t{16} << 20;

// One thing the copy lacks (missing) or still takes from the web (live): a distinct request
// to the copy, or a distinct address, described where a reference first named it and counted
// over every reference that names it.
struct Finding {
  std::string page;  // the page (or style sheet) in the copy where first found, relative to WWW
  std::string reference;  // as written there
  std::string path;       // missing: the path in the copy it resolves to; live: empty
  std::string address;    // the original address it stands for
  std::string found_in;   // "<img src> line 4", "style sheet line 2", ... (of the first reference)
  // What the browser cache stored for the address at capture ("404 Not Found"); empty when
  // the cache does not know it. Initialized, as the fields below, so that a finding written
  // with the five fields above leaves them at their defaults without a warning.
  std::string status = {};
  std::size_t references = 1;  // how many references in the copy name it, the first included
  std::size_t pages = 1;       // in how many pages and style sheets those are
  // Whether a reference after the first is one a page loads (an image, a frame, a style sheet,
  // a script's request ...), not only a link a visitor follows (IsFollowedLink).
  bool loaded_later = false;
};

// Whether a reference found in `found_in` is a link a visitor follows (<a href>, <area href>),
// which a page does not need to be shown.
bool IsFollowedLink(std::string_view found_in);

struct CheckResult {
  int pages_checked = 0;  // HTML pages read
  int style_sheets_checked = 0;
  std::vector<Finding> missing;  // one per distinct request to the copy, in the order first found
  std::vector<Finding> live;     // one per distinct address, in the order first found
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
// (asked once per finding).
CheckResult CheckCopy(const std::string& www, const StatusLookup& status_at_capture = {});

}  // namespace lanzhou::report

#endif  // REPORT_COPY_CHECK_H_
