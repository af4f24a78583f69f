// The main window driven as a user drives it: real clicks from xdotool on the controls that
// its log panel covers while shown. How the toolkit takes keys and answers message boxes is
// checked by tests/platform/toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/main_window_controls.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "tests/gui/gtk_toolkit_fixture.h"
#include "tests/gui/gui_support.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::ServeUntil;

class GtkMainWindowInputTest : public testing::GtkToolkitFixture {
 protected:
  GtkMainWindowInputTest() : GtkToolkitFixture(std::string(mw::kName)) {}

  GtkWidget* LoadMainWindow() { return LoadAndDraw(MainWindowLayout()); }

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
};

// While shown, the log panel lies above the controls it overlaps and takes their clicks;
// hidden, it takes none.
TEST_F(GtkMainWindowInputTest, LogPanelCoversTheControlsOnlyWhileShown) {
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
