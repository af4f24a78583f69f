/*
 * Walks one browser window through the test site's visit in order, spinning the main loop after
 * each step until the expected title or page shows. It returns the name of the first step that
 * fails, so later steps never run once one has failed.
 */
#include "tests/platform/browser/site_visit.h"

#include "tests/support/main_loop_wait.h"

namespace lanzhou::testing {

std::string VisitTestSite(BrowserWindow& window, const TestSite& site) {
  const RecordingBrowser& browser = window.browser();
  // Each title check spins the main loop until the recorded browser title equals `title`; a false
  // result makes the step fail.
  auto titled = [&](const char* title) {
    return RunUntil([&] { return browser.title() == title; });
  };
  if (!window.Load(site.Address("/"), TestSite::kReadyScript) || !titled("Test site home")) {
    return "home page";
  }
  if (!window.Click(100, 100) || !window.WaitForPage(site.Address("/login.htm"))) {
    return "click on the link to the login page";
  }
  // Submitting gives no result to test, so only the wait for the members' page that follows shows
  // that it worked.
  RunScript(window.view(), "document.forms[0].submit()");
  if (!window.WaitForPage(site.Address("/members.htm")) || !titled("Members")) {
    return "login form";
  }
  if (!window.Load(site.Address("/missing.htm")) || !titled("Not found")) return "404 page";
  return "";
}

}  // namespace lanzhou::testing
