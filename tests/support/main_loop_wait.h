// Waiting for a state of a GTK program in tests: the main loop runs until the state holds or
// the (generous) time limit passes. Never a fixed sleep.
#ifndef TESTS_SUPPORT_MAIN_LOOP_WAIT_H_
#define TESTS_SUPPORT_MAIN_LOOP_WAIT_H_

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace lanzhou::testing {

// Runs the default main loop until `done()` is true; false when `seconds` pass first.
bool RunUntil(const std::function<bool()>& done, double seconds = 60);

// Evaluates `script` in the main frame of `view` and gives its value as a boolean; false
// when it throws or the page is gone.
bool EvaluateTrue(WebKitWebView* view, const std::string& script);

// Runs `script` in the main frame of `view` without waiting for its value.
void RunScript(WebKitWebView* view, const std::string& script);

}  // namespace lanzhou::testing

#endif  // TESTS_SUPPORT_MAIN_LOOP_WAIT_H_
