#include "tests/support/main_loop_wait.h"

#include <chrono>
#include <optional>

namespace lanzhou::testing {

bool RunUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // A tick now and then, so that the deadline is seen while nothing else happens.
  const guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

bool EvaluateTrue(WebKitWebView* view, const std::string& script) {
  struct Answer {
    std::optional<bool> value;
  } answer;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Answer*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        out->value = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
      },
      &answer);
  // The engine always answers, with a value or an error, so the callback must have run before
  // `answer` goes out of scope.
  while (!answer.value) g_main_context_iteration(nullptr, TRUE);
  return *answer.value;
}

void RunScript(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace lanzhou::testing
