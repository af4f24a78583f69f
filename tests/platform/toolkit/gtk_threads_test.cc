// The GTK backend and other threads: a runtime error raised on a worker is shown as the error
// box on the UI thread. How calls from a worker land, and are dropped at the end, is checked
// on both backends by toolkit_contract_test.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

using testing::ServeUntil;

// Runs in a process of its own: the toolkit comes up, a worker raises the runtime error, the
// UI thread shows it as the error box with the stop icon, a user answers it, and the process
// ends with exit code -1.
void RaiseRuntimeErrorOnAWorker() {
  std::string why;
  auto toolkit = GtkToolkit::Create(&why);
  if (toolkit == nullptr) std::_Exit(3);
  WindowLayout window;
  window.name = "w";
  window.width = 300;
  window.height = 200;
  toolkit->LoadWindow(window);
  std::thread([] { ReportRuntimeError(0, texts::kErrWindowNotLoaded); }).detach();
  // The box runs its own loop inside the task the worker posted: look for it from a timeout.
  g_timeout_add(
      20,
      [](gpointer) -> gboolean {
        GtkWidget* box = testing::FindMappedToplevel(Utf8FromGbk(texts::kErrorCaption));
        if (box == nullptr) return G_SOURCE_CONTINUE;
        bool icon =
            !testing::FindWidgets(box, [](GtkWidget* w) { return GTK_IS_IMAGE(w); }).empty();
        std::string text;
        for (GtkWidget* label :
             testing::FindWidgets(box, [](GtkWidget* w) { return GTK_IS_LABEL(w); })) {
          if (!GTK_IS_BUTTON(gtk_widget_get_parent(label)))
            text += gtk_label_get_text(GTK_LABEL(label));
        }
        std::fprintf(stderr, "shown: icon=%d text=[%s]\n", icon ? 1 : 0, text.c_str());
        testing::StartProgram(
            {"xdotool", "windowfocus", "--sync", testing::XidOf(box), "key", "Return"});
        return G_SOURCE_REMOVE;
      },
      nullptr);
  ServeUntil([] { return false; }, 120);
  std::_Exit(5);  // the process should have ended with the box
}

TEST(GtkThreadsDeathTest, RuntimeErrorFromAWorkerIsAnErrorBoxThenExitCodeMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole runtime error text, its line ends shown as line feeds.
  std::string text = Utf8FromGbk(RuntimeErrorText(0, texts::kErrWindowNotLoaded));
  std::erase(text, '\r');
  std::string shown = "shown: icon=1 text=\\[" + text + "\\]";
  EXPECT_EXIT(RaiseRuntimeErrorOnAWorker(), ::testing::ExitedWithCode(255), shown);
}

}  // namespace
}  // namespace lanzhou
