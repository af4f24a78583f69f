// The GTK backend driven as a user drives it: Esc from xdotool, and a message box answered
// from the keyboard. What PressKey and a message's answer do on both backends is checked by
// toolkit_contract_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/gui/gtk_toolkit_fixture.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

using testing::ServeUntil;

constexpr char kWindow[] = "w";

// A window with an edit box and a button.
WindowLayout PlainWindow() {
  WindowLayout w;
  w.name = kWindow;
  w.caption = "plain";
  w.width = 300;
  w.height = 200;
  w.controls = {ControlRow("box", ControlKind::kEditBox, "", 10, 10, 200, 24, "text"),
                ControlRow("button", ControlKind::kButton, "", 10, 50, 80, 24, "go")};
  return w;
}

class GtkInputTest : public testing::GtkToolkitFixture {
 protected:
  GtkInputTest() : GtkToolkitFixture(kWindow) {}

  GtkWidget* LoadWindow() { return LoadAndDraw(PlainWindow()); }

  // A timeout callback that calls its function until that returns true.
  static gboolean Poll(gpointer data) {
    auto* answer = static_cast<std::function<bool()>*>(data);
    return (*answer)() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
};

TEST_F(GtkInputTest, EscapeFromTheKeyboardClosesTheWindow) {
  std::vector<Event> events;
  for (Event e : {Event::kKeyPressed, Event::kCloseRequested, Event::kWillBeDestroyed}) {
    toolkit_->Bind(kWindow, kWindowItself, e, [&events, e, this](const EventArgs& args) {
      if (e == Event::kKeyPressed) {
        EXPECT_EQ(args.key, kKeyEscape);
      }
      // While its will-be-destroyed handler runs, the window and its controls are still there.
      if (e == Event::kWillBeDestroyed) {
        EXPECT_TRUE(toolkit_->HasControl(kWindow, "box"));
      }
      events.push_back(e);
    });
  }
  GtkWidget* window = LoadWindow();
  testing::StartProgram(
      {"xdotool", "windowfocus", "--sync", testing::XidOf(window), "key", "Escape"});
  ASSERT_TRUE(ServeUntil([&] { return !toolkit_->IsLoaded(kWindow); }));
  EXPECT_EQ(events, (std::vector<Event>{Event::kKeyPressed, Event::kCloseRequested,
                                        Event::kWillBeDestroyed}));
}

TEST_F(GtkInputTest, MessageBoxIsAnsweredFromTheKeyboard) {
  LoadWindow();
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
  toolkit_->Bind(kWindow, "button", Event::kClicked, [&](const EventArgs&) {
    toolkit_->ShowMessage(text);  // returns once the user has answered
    handler_went_on = true;
  });
  toolkit_->Click(kWindow, "button");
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

}  // namespace
}  // namespace lanzhou
