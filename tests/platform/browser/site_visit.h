// The visit of the test site that a user makes in the capture window: home, a click on its
// link to the login page, the form submitted, the members' page, and a page that is not there.
#ifndef TESTS_PLATFORM_BROWSER_SITE_VISIT_H_
#define TESTS_PLATFORM_BROWSER_SITE_VISIT_H_

#include <string>

#include "tests/platform/browser/browser_window.h"
#include "tests/support/test_site.h"

namespace lanzhou::testing {

// Empty when every step reached its page; else the step that did not.
std::string VisitTestSite(BrowserWindow& window, const TestSite& site);

}  // namespace lanzhou::testing

#endif  // TESTS_PLATFORM_BROWSER_SITE_VISIT_H_
