// The GTK backend and other threads: calls from a worker land on the UI thread in the order
// issued, and a runtime error raised anywhere is shown as a message box on the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "frame/main_window_controls.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::ServeUntil;

TEST(GtkThreadsTest, CallsFromAWorkerLandInTheOrderIssued) {
  std::string why;
  auto toolkit = GtkToolkit::Create(&why);
  ASSERT_NE(toolkit, nullptr) << why;
  ASSERT_TRUE(toolkit->LoadWindow(MainWindowLayout()));
  std::atomic<int> handled_off_ui{0};
  int clicks = 0;
  toolkit->Bind(mw::kName, mw::kCopyLogButton, Event::kClicked, [&](const EventArgs&) {
    if (!toolkit->IsUiThread()) ++handled_off_ui;
    ++clicks;
  });
  Text expected;
  for (int i = 0; i < 300; ++i) expected += "line " + std::to_string(i) + "\r\n";
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::thread worker([&] {
    EXPECT_FALSE(toolkit->IsUiThread());
    toolkit->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
    for (int i = 0; i < 300; ++i) {
      toolkit->AppendText(mw::kName, mw::kLogBox, "line " + std::to_string(i) + "\r\n");
      // Each call has landed when it returns: what was just set reads back at once.
      Text caption = "step " + std::to_string(i);
      toolkit->SetText(mw::kName, mw::kStartButton, Property::kCaption, caption);
      if (toolkit->GetText(mw::kName, mw::kStartButton, Property::kCaption) != caption)
        ++mismatches;
      if (i % 100 == 0) toolkit->Raise(mw::kName, mw::kCopyLogButton, Event::kClicked);
    }
    done = true;
  });
  EXPECT_TRUE(ServeUntil([&] { return done.load(); }, 120));
  worker.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(handled_off_ui, 0);
  EXPECT_TRUE(toolkit->GetFlag(mw::kName, mw::kLogPanel, Property::kVisible));
  EXPECT_EQ(toolkit->GetText(mw::kName, mw::kLogBox, Property::kText), expected);
  toolkit->CloseWindow(mw::kName);
}

TEST(GtkThreadsTest, ModalWindowReturnsAfterItClosesAndDisablesTheOthers) {
  std::string why;
  auto toolkit = GtkToolkit::Create(&why);
  ASSERT_NE(toolkit, nullptr) << why;
  ASSERT_TRUE(toolkit->LoadWindow(MainWindowLayout()));
  WindowLayout capture;
  capture.name = "capture";
  capture.width = 1000;
  capture.height = 700;
  capture.maximize_box = true;
  ControlLayout bar;
  bar.name = "bar";
  bar.kind = ControlKind::kStatusBar;
  bar.top = 652;
  bar.width = 994;
  bar.height = 24;
  capture.controls.push_back(bar);
  int start_clicks = 0;
  toolkit->Bind(mw::kName, mw::kStartButton, Event::kClicked,
                [&](const EventArgs&) { ++start_clicks; });
  bool main_disabled_while_shown = false;
  Text first_pane;
  int bar_top = -1;
  toolkit->Bind("capture", kWindowItself, Event::kCreated, [&](const EventArgs&) {
    toolkit->AddStatusPane("capture", "bar", GbkFromUtf8("状态"), 40);
    toolkit->AddStatusPane("capture", "bar", GbkFromUtf8("就绪"), 1000000);
    first_pane = toolkit->GetPaneText("capture", "bar", 0);
    main_disabled_while_shown = toolkit->GetFlag(mw::kName, kWindowItself, Property::kDisabled);
    toolkit->Raise(mw::kName, mw::kStartButton, Event::kClicked);  // ignored: disabled
    GtkWidget* window = toolkit->WidgetOf("capture", kWindowItself);
    EXPECT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
    EXPECT_TRUE(testing::WaitForDrawing(window));
    bar_top = toolkit->GetPosition("capture", "bar", Property::kTop);
    toolkit->CloseWindow("capture");
  });
  EXPECT_TRUE(toolkit->ShowWindowModal(capture));
  EXPECT_FALSE(toolkit->IsLoaded("capture"));
  EXPECT_TRUE(main_disabled_while_shown);
  EXPECT_EQ(first_pane, GbkFromUtf8("状态"));
  EXPECT_EQ(bar_top, 672 - 24);  // kept along the bottom of the 994 x 672 client area
  EXPECT_EQ(start_clicks, 0);
  EXPECT_FALSE(toolkit->GetFlag(mw::kName, kWindowItself, Property::kDisabled));
  toolkit->Raise(mw::kName, mw::kStartButton, Event::kClicked);
  EXPECT_EQ(start_clicks, 1);
  toolkit->CloseWindow(mw::kName);
}

// Runs in a process of its own: the toolkit comes up, a worker raises the runtime error, the
// UI thread shows it as the error box with the stop icon, a user answers it, and the process
// ends with exit code -1.
void RaiseRuntimeErrorOnAWorker() {
  std::string why;
  auto toolkit = GtkToolkit::Create(&why);
  if (toolkit == nullptr) std::_Exit(3);
  toolkit->LoadWindow(MainWindowLayout());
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
