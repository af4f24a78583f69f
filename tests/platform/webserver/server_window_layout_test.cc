// The preview server's window as the user reads it: in the program's language, its address
// as a link, and nothing cut off.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/webserver/server_window_content.h"
#include "tests/support/virtual_display.h"

namespace lanzhou::webserver {
namespace {

// Walks the widget tree depth first. The list from gtk_container_get_children is a new list, so it
// is freed once its children are visited.
void CollectLabels(GtkWidget* widget, std::vector<GtkLabel*>& labels) {
  if (GTK_IS_LABEL(widget)) labels.push_back(GTK_LABEL(widget));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next)
      CollectLabels(GTK_WIDGET(child->data), labels);
    g_list_free(children);
  }
}

// Returns the first link button met, the widget itself included, and stops searching siblings once
// one is found.
GtkWidget* FindLinkButton(GtkWidget* widget) {
  if (GTK_IS_LINK_BUTTON(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
      found = FindLinkButton(GTK_WIDGET(child->data));
    g_list_free(children);
  }
  return found;
}

// Whether `text` holds a character of the CJK Unified Ideographs.
bool HasChinese(const char* text) {
  // Steps by whole UTF-8 characters, so a multibyte character is tested as one code point.
  for (const char* p = text; *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  }
  return false;
}

// Latin letters in `text` other than those of the folder's name WWW.
std::string LatinWords(std::string text) {
  // Removes every "WWW", searching again from the start after each cut.
  for (size_t at = text.find("WWW"); at != std::string::npos; at = text.find("WWW"))
    text.erase(at, 3);
  std::string latin;
  // Only ASCII letters are kept; digits, punctuation and the bytes of other scripts are dropped.
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) latin += c;
  return latin;
}

class ServerWindowLayoutTest : public ::testing::Test {
 protected:
  // One virtual display serves the whole suite. When it or GTK fails, shown_ok_ stays false and
  // each test fails in SetUp with a message instead of crashing.
  static void SetUpTestSuite() {
    display_ = new testing::VirtualDisplay();
    shown_ok_ = display_->ok() && gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(shown_ok_) << "no X server or GTK";
    window_ = NewServerWindow(kAddress);
    gtk_widget_show_all(window_);
    // Until the window is on the screen with its final size.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Runs the GTK loop without blocking until the window is mapped and no event waits, so sizes
    // are allocated before the tests read them. The deadline ends the wait for a window that never
    // maps.
    while ((!gtk_widget_get_mapped(window_) || gtk_events_pending()) &&
           std::chrono::steady_clock::now() < deadline)
      gtk_main_iteration_do(FALSE);
    ASSERT_TRUE(gtk_widget_get_mapped(window_));
  }
  void TearDown() override {
    // window_ stays null when SetUp stopped before making it.
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  static constexpr char kAddress[] = "http://127.0.0.1:8081/";
  static testing::VirtualDisplay* display_;
  static bool shown_ok_;
  GtkWidget* window_ = nullptr;
};

testing::VirtualDisplay* ServerWindowLayoutTest::display_ = nullptr;
bool ServerWindowLayoutTest::shown_ok_ = false;

// Every label but the address must carry Chinese and no Latin letter besides WWW, and there must
// be at least one such label. A link button must show kAddress and point to it.
TEST_F(ServerWindowLayoutTest, SpeaksChineseAroundItsAddress) {
  std::vector<GtkLabel*> labels;
  CollectLabels(window_, labels);
  int chinese = 0;
  for (GtkLabel* label : labels) {
    const char* text = gtk_label_get_text(label);
    // The address, such as the label inside the link button, is the one text allowed Latin
    // letters.
    if (std::string(text) == kAddress) continue;
    EXPECT_TRUE(HasChinese(text)) << text;
    EXPECT_EQ(LatinWords(text), "") << text;
    ++chinese;
  }
  EXPECT_GE(chinese, 1);
  GtkWidget* link = FindLinkButton(window_);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(gtk_link_button_get_uri(GTK_LINK_BUTTON(link)), kAddress);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(link)), kAddress);
}

// A label counts as whole when it gets at least its minimum width, at least the minimum height for
// that width, and no ellipsis.
TEST_F(ServerWindowLayoutTest, EveryTextIsShownWholeInACompactWindow) {
  std::vector<GtkLabel*> labels;
  CollectLabels(window_, labels);
  ASSERT_FALSE(labels.empty());
  for (GtkLabel* label : labels) {
    GtkWidget* widget = GTK_WIDGET(label);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    EXPECT_GE(gtk_widget_get_allocated_width(widget), minimum) << gtk_label_get_text(label);
    int height_minimum = 0, height_natural = 0;
    gtk_widget_get_preferred_height_for_width(widget, gtk_widget_get_allocated_width(widget),
                                              &height_minimum, &height_natural);
    EXPECT_GE(gtk_widget_get_allocated_height(widget), height_minimum) << gtk_label_get_text(label);
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(label)))
        << gtk_label_get_text(label);
  }
  // Short lines keep the window small.
  EXPECT_LT(gtk_widget_get_allocated_width(window_), 520);
}

}  // namespace
}  // namespace lanzhou::webserver
