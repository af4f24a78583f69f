// The GTK backend driven as a user drives it: keys and clicks from xdotool, a message box
// answered from the keyboard, the clipboard read by another program.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/main_window_controls.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::ServeUntil;

class GtkInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    toolkit_ = GtkToolkit::Create(&why);
    ASSERT_NE(toolkit_, nullptr) << why;
  }
  void TearDown() override {
    if (toolkit_ != nullptr && toolkit_->IsLoaded(mw::kName)) toolkit_->CloseWindow(mw::kName);
  }

  GtkWidget* LoadMainWindow() {
    EXPECT_TRUE(toolkit_->LoadWindow(MainWindowLayout()));
    GtkWidget* window = toolkit_->WidgetOf(mw::kName, kWindowItself);
    EXPECT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
    EXPECT_TRUE(testing::WaitForDrawing(window));
    return window;
  }

  // Real clicks at the middle of each control in turn, from one xdotool run so that they
  // reach the X server in this order.
  void ClickOn(std::initializer_list<GtkWidget*> widgets) {
    std::vector<std::string> argv = {"xdotool"};
    for (GtkWidget* widget : widgets) {
      GdkPoint at = testing::ScreenPlaceOf(widget);
      at.x += gtk_widget_get_allocated_width(widget) / 2;
      at.y += gtk_widget_get_allocated_height(widget) / 2;
      for (std::string word : {std::string("mousemove"), std::to_string(at.x), std::to_string(at.y),
                               std::string("click"), std::string("1")}) {
        argv.push_back(word);
      }
    }
    testing::StartProgram(argv);
  }

  // A timeout callback that calls its function until that returns true.
  static gboolean Poll(gpointer data) {
    auto* answer = static_cast<std::function<bool()>*>(data);
    return (*answer)() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }

  std::unique_ptr<GtkToolkit> toolkit_;
};

TEST_F(GtkInputTest, EscapeClosesTheMainWindow) {
  std::vector<Event> events;
  for (Event e : {Event::kKeyPressed, Event::kCloseRequested, Event::kWillBeDestroyed}) {
    toolkit_->Bind(mw::kName, kWindowItself, e, [&events, e, this](const EventArgs& args) {
      if (e == Event::kKeyPressed) {
        EXPECT_EQ(args.key, kKeyEscape);
      }
      // While its will-be-destroyed handler runs, the window and its controls are still there.
      if (e == Event::kWillBeDestroyed) {
        EXPECT_TRUE(toolkit_->HasControl(mw::kName, mw::kLogBox));
      }
      events.push_back(e);
    });
  }
  GtkWidget* window = LoadMainWindow();
  testing::StartProgram(
      {"xdotool", "windowfocus", "--sync", testing::XidOf(window), "key", "Escape"});
  ASSERT_TRUE(ServeUntil([&] { return !toolkit_->IsLoaded(mw::kName); }));
  EXPECT_EQ(events, (std::vector<Event>{Event::kKeyPressed, Event::kCloseRequested,
                                        Event::kWillBeDestroyed}));
}

TEST_F(GtkInputTest, MessageBoxIsAnsweredFromTheKeyboard) {
  LoadMainWindow();
  const Text text = texts::kAddedWww;
  std::string shown;
  bool had_icon = true;
  bool modal = false;
  AtkRole role = ATK_ROLE_INVALID;
  // Answers the box as a user does once it is on screen: focus it, press Return.
  bool answered = false;
  std::function<bool()> answer = [&] {
    GtkWidget* box = testing::FindMappedToplevel(Utf8FromGbk(texts::kMessageCaption));
    if (box == nullptr) return false;
    auto labels = testing::FindWidgets(box, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
    for (GtkWidget* label : labels) {
      if (!GTK_IS_BUTTON(gtk_widget_get_parent(label)))
        shown += gtk_label_get_text(GTK_LABEL(label));
    }
    had_icon = !testing::FindWidgets(box, [](GtkWidget* w) { return GTK_IS_IMAGE(w); }).empty();
    modal = gtk_window_get_modal(GTK_WINDOW(box));
    role = atk_object_get_role(gtk_widget_get_accessible(box));
    testing::StartProgram(
        {"xdotool", "windowfocus", "--sync", testing::XidOf(box), "key", "Return"});
    answered = true;
    return true;
  };
  guint poll = g_timeout_add(20, Poll, &answer);
  // Should the keyboard never reach the box, close it after a minute so the test fails
  // instead of hanging.
  bool gave_up = false;
  bool guard_ran = false;
  std::function<bool()> give_up = [&] {
    guard_ran = true;
    if (GtkWidget* box = testing::FindMappedToplevel(Utf8FromGbk(texts::kMessageCaption))) {
      gave_up = true;
      gtk_window_close(GTK_WINDOW(box));
    }
    return true;
  };
  guint guard = g_timeout_add_seconds(60, Poll, &give_up);
  // Shown from a handler on the UI thread, as the Start handler shows its messages.
  bool handler_went_on = false;
  toolkit_->Bind(mw::kName, mw::kStartButton, Event::kClicked, [&](const EventArgs&) {
    toolkit_->ShowMessage(text);  // returns once the user has answered
    handler_went_on = true;
  });
  toolkit_->Raise(mw::kName, mw::kStartButton, Event::kClicked);
  EXPECT_TRUE(handler_went_on);
  if (!answered) g_source_remove(poll);
  if (!guard_ran) g_source_remove(guard);
  EXPECT_FALSE(gave_up);
  EXPECT_EQ(shown, Utf8FromGbk(text));
  EXPECT_FALSE(had_icon);
  EXPECT_TRUE(modal);
  EXPECT_EQ(role, ATK_ROLE_ALERT);
  EXPECT_EQ(testing::FindMappedToplevel(Utf8FromGbk(texts::kMessageCaption)), nullptr);
}

TEST_F(GtkInputTest, MessageFromAnotherThreadIsShownOnTheUiThread) {
  LoadMainWindow();
  bool returned = false;
  std::thread worker([&] {
    toolkit_->ShowMessage(texts::kEnterValidDomain);
    toolkit_->InvokeAndWait([&] { returned = true; });
  });
  // The box runs its own loop inside the task the worker posted: answer it from a timeout.
  std::function<bool()> answer = [&] {
    GtkWidget* box = testing::FindMappedToplevel(Utf8FromGbk(texts::kMessageCaption));
    if (box == nullptr) return false;
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
    testing::StartProgram(
        {"xdotool", "windowfocus", "--sync", testing::XidOf(box), "key", "Return"});
    return true;
  };
  g_timeout_add(20, Poll, &answer);
  EXPECT_TRUE(ServeUntil([&] { return returned; }));
  worker.join();
}

TEST_F(GtkInputTest, ClipboardHoldsUtf8TextThatAnotherProgramPastes) {
  LoadMainWindow();
  const std::string log = "开始保存 http://www.example.com/\r\n已保存 index.htm\r\n";
  struct Case {
    std::string utf8;
  } cases[] = {{log}, {"plain ascii"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    ASSERT_TRUE(toolkit_->SetClipboardText(GbkFromUtf8(c.utf8)));
    bool ok = false;
    std::string pasted = testing::RunProgram({"xclip", "-selection", "clipboard", "-o"}, &ok);
    EXPECT_TRUE(ok || c.utf8.empty());
    EXPECT_EQ(pasted, c.utf8);
  }
}

// While shown, the log panel lies above the controls it overlaps and takes their clicks;
// hidden, it takes none.
TEST_F(GtkInputTest, LogPanelCoversTheControlsOnlyWhileShown) {
  int starts = 0;
  int copies = 0;
  toolkit_->Bind(mw::kName, mw::kStartButton, Event::kClicked, [&](const EventArgs&) { ++starts; });
  toolkit_->Bind(mw::kName, mw::kCopyLogButton, Event::kClicked,
                 [&](const EventArgs&) { ++copies; });
  GtkWidget* window = LoadMainWindow();
  GtkWidget* start = toolkit_->WidgetOf(mw::kName, mw::kStartButton);
  GtkWidget* copy = toolkit_->WidgetOf(mw::kName, mw::kCopyLogButton);

  ClickOn({start});
  ASSERT_TRUE(ServeUntil([&] { return starts == 1; }));

  toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
  ASSERT_TRUE(testing::WaitForDrawing(window));
  // The first click lands on the panel; once the second has arrived, so has the first.
  ClickOn({start, copy});
  ASSERT_TRUE(ServeUntil([&] { return copies == 1; }));
  EXPECT_EQ(starts, 1);

  toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, false);
  ASSERT_TRUE(testing::WaitForDrawing(window));
  EXPECT_FALSE(gtk_widget_get_mapped(copy));
  ClickOn({start});
  ASSERT_TRUE(ServeUntil([&] { return starts == 2; }));
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace lanzhou
