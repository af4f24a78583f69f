// The GTK backend and other threads: a runtime error raised on a worker is shown as the error
// box on the UI thread; what the user changes in the widgets is what a worker reads. How calls from
// a worker land, and are dropped at the end, is checked on both backends by toolkit_contract_test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// The user types into the edit boxes and ticks the check box through the widgets themselves;
// a worker reads the new values at once, while the UI thread holds still.
TEST(GtkThreadsTest, AWorkerReadsWhatTheUserChangedInTheWidgetsWithoutWaiting) {
  std::string why;
  auto tk = GtkToolkit::Create(&why);
  ASSERT_NE(tk, nullptr) << why;
  using K = ControlKind;
  WindowLayout layout;
  layout.name = "w";
  layout.width = 300;
  layout.height = 200;
  ControlLayout box = ControlRow("box", K::kEditBox, "", 10, 40, 200, 60, "start");
  box.multi_line = true;
  layout.controls = {ControlRow("line", K::kEditBox, "", 10, 10, 200, 24, "one"), box,
                     ControlRow("check", K::kCheckBox, "", 10, 110, 80, 24, "C")};
  ASSERT_TRUE(tk->LoadWindow(layout));
  auto first = [&](const char* control, auto is) {
    auto found = testing::FindWidgets(tk->WidgetOf("w", control), is);
    return found.empty() ? nullptr : found.front();
  };
  GtkWidget* entry = first("line", [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  GtkWidget* view = first("box", [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
  GtkWidget* toggle = first("check", [](GtkWidget* w) { return GTK_IS_TOGGLE_BUTTON(w); });
  ASSERT_TRUE(entry != nullptr && view != nullptr && toggle != nullptr);
  gtk_entry_set_text(GTK_ENTRY(entry), "typed");
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, " and more", -1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);

  Text line, text;
  bool checked = false;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    line = tk->GetText("w", "line", Property::kText);
    text = tk->GetText("w", "box", Property::kText);
    checked = tk->GetFlag("w", "check", Property::kSelected);
    finished = true;
  });
  // The UI thread serves nothing meanwhile: a read that waited for it would not finish.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!finished && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  bool finished_while_held = finished;
  EXPECT_TRUE(ServeUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_TRUE(finished_while_held) << "the reads waited for the UI thread";
  EXPECT_EQ(line, "typed");
  EXPECT_EQ(text, "start and more");
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace lanzhou
