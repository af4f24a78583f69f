// Opens a page in a fresh WebKit view of its own (no cookies, no cache, in a window of its
// own) and lists the requests that failed: a load that broke off or was refused, or an answer
// with a status of 400 or more.
#ifndef TESTS_SUPPORT_PAGE_CHECK_H_
#define TESTS_SUPPORT_PAGE_CHECK_H_

#include <string>
#include <vector>

namespace lanzhou::testing {

struct PageCheck {
  bool completed = false;             // the page loaded, ready_script held, nothing pending
  std::vector<std::string> loaded;    // addresses that loaded, the page's own included
  std::vector<std::string> failures;  // "ADDRESS: reason" for each failed request
};

// Loads `address`; the load counts as complete when the page has loaded, `ready_script`
// evaluates to true in it and no request is pending.
PageCheck CheckPage(const std::string& address, const std::string& ready_script = "true",
                    double seconds = 120);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_PAGE_CHECK_H_
