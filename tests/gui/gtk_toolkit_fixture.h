// A GTK toolkit of the test's own, with one window that the test loads and that is closed at
// the end if it is still open.
#ifndef TESTS_GUI_GTK_TOOLKIT_FIXTURE_H_
#define TESTS_GUI_GTK_TOOLKIT_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/toolkit/gtk_toolkit.h"
#include "tests/gui/gui_support.h"

namespace lanzhou::testing {

class GtkToolkitFixture : public ::testing::Test {
 protected:
  explicit GtkToolkitFixture(std::string window) : window_(std::move(window)) {}

  void SetUp() override {
    std::string why;
    toolkit_ = GtkToolkit::Create(&why);
    ASSERT_NE(toolkit_, nullptr) << why;
  }
  void TearDown() override {
    if (toolkit_ != nullptr && toolkit_->IsLoaded(window_)) toolkit_->CloseWindow(window_);
  }

  // Loads the window and serves events until it is on the screen and drawn.
  GtkWidget* LoadAndDraw(const WindowLayout& layout) {
    EXPECT_TRUE(toolkit_->LoadWindow(layout));
    GtkWidget* window = toolkit_->WidgetOf(window_, kWindowItself);
    EXPECT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window); }));
    EXPECT_TRUE(WaitForDrawing(window));
    return window;
  }

  std::unique_ptr<GtkToolkit> toolkit_;

 private:
  std::string window_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_GUI_GTK_TOOLKIT_FIXTURE_H_
