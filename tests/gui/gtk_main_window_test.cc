// The main window on GTK: every control where the table puts it, at the table's size, with its
// initial texts and states, named for a screen reader; and screenshots of it for a person,
// checked to show the window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "frame/capture_worker.h"
#include "frame/main_window_controls.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/http.h"
#include "runtime/system_texts.h"
#include "tests/gui/gui_support.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::ServeUntil;

using Picture = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

// The colour of one pixel, as 0xRRGGBB.
std::uint32_t ColourAt(const GdkPixbuf* picture, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                    x * gdk_pixbuf_get_n_channels(picture);
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// How many colours the area of the picture shows: 1 for a blank area.
size_t ColoursIn(const GdkPixbuf* picture, const GdkRectangle& area) {
  std::set<std::uint32_t> colours;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) colours.insert(ColourAt(picture, x, y));
  }
  return colours.size();
}

// How many pixels of the area differ between two pictures of the same size.
int PixelsChangedIn(const GdkPixbuf* a, const GdkPixbuf* b, const GdkRectangle& area) {
  int changed = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      changed += ColourAt(a, x, y) != ColourAt(b, x, y);
    }
  }
  return changed;
}

class GtkMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    toolkit_ = GtkToolkit::Create(&why);
    ASSERT_NE(toolkit_, nullptr) << why;
    layout_ = MainWindowLayout();
    ASSERT_TRUE(toolkit_->LoadWindow(layout_));
    window_ = toolkit_->WidgetOf(mw::kName, kWindowItself);
    client_ = gtk_bin_get_child(GTK_BIN(window_));
    ASSERT_TRUE(ServeUntil([&] { return gtk_widget_get_mapped(window_); }));
    ASSERT_TRUE(testing::WaitForDrawing(window_));
  }
  void TearDown() override {
    if (toolkit_ != nullptr) toolkit_->CloseWindow(mw::kName);
  }

  // Where the table puts a control inside the window's client area: its parent's place plus
  // its own left and top.
  GdkRectangle Expected(const ControlLayout& row) const {
    GdkRectangle box{row.left, row.top, row.width, row.height};
    for (const ControlLayout* p = FindControlLayout(layout_, row.parent); p != nullptr;
         p = FindControlLayout(layout_, p->parent)) {
      box.x += p->left;
      box.y += p->top;
    }
    return box;
  }

  // Where the widget really is, read back from GTK.
  GdkRectangle Actual(std::string_view control) const {
    GtkWidget* widget = toolkit_->WidgetOf(mw::kName, control);
    GdkRectangle box{-1, -1, -1, -1};
    if (widget == nullptr) return box;
    gtk_widget_translate_coordinates(widget, client_, 0, 0, &box.x, &box.y);
    box.width = gtk_widget_get_allocated_width(widget);
    box.height = gtk_widget_get_allocated_height(widget);
    return box;
  }

  bool InPanel(const ControlLayout& row) const {
    for (const ControlLayout* r = &row; r != nullptr; r = FindControlLayout(layout_, r->parent)) {
      if (r->name == mw::kLogPanel) return true;
    }
    return false;
  }

  void ExpectInPlace(const ControlLayout& row) {
    SCOPED_TRACE(row.name);
    GdkRectangle expected = Expected(row);
    GdkRectangle actual = Actual(row.name);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    // And as the toolkit reports it: inside the parent's client area.
    EXPECT_EQ(toolkit_->GetPosition(mw::kName, row.name, Property::kLeft), row.left);
    EXPECT_EQ(toolkit_->GetPosition(mw::kName, row.name, Property::kTop), row.top);
    EXPECT_EQ(toolkit_->GetPosition(mw::kName, row.name, Property::kWidth), row.width);
    EXPECT_EQ(toolkit_->GetPosition(mw::kName, row.name, Property::kHeight), row.height);
  }

  // The window's client area as the screen shows it, written to `file` in the build folder and
  // read back; null when it could not be taken.
  Picture Screenshot(const std::string& file) {
    if (!testing::WaitForDrawing(window_)) return Picture(nullptr, g_object_unref);
    GdkPoint origin = testing::ScreenPlaceOf(client_);
    std::string crop = std::to_string(gtk_widget_get_allocated_width(client_)) + "x" +
                       std::to_string(gtk_widget_get_allocated_height(client_)) + "+" +
                       std::to_string(origin.x) + "+" + std::to_string(origin.y);
    const std::string path = std::string(LANZHOU_BUILD_DIR) + "/" + file;
    bool ok = false;
    testing::RunProgram({"import", "-window", "root", "-crop", crop, "+repage", path}, &ok);
    return Picture(ok ? gdk_pixbuf_new_from_file(path.c_str(), nullptr) : nullptr, g_object_unref);
  }

  std::unique_ptr<GtkToolkit> toolkit_;
  WindowLayout layout_;
  GtkWidget* window_ = nullptr;
  GtkWidget* client_ = nullptr;
};

TEST_F(GtkMainWindowTest, WindowHasTheTablesSizeAndIsCentred) {
  // Without a window manager the window is its client area: outer size less the frame.
  EXPECT_EQ(gtk_widget_get_allocated_width(client_), 376);
  EXPECT_EQ(gtk_widget_get_allocated_height(client_), 321);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  EXPECT_EQ(width, 376);
  EXPECT_EQ(height, 321);
  EXPECT_EQ(toolkit_->GetPosition(mw::kName, kWindowItself, Property::kWidth), 382);
  EXPECT_EQ(toolkit_->GetPosition(mw::kName, kWindowItself, Property::kHeight), 349);
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(window_)));
  GdkPoint origin = testing::ScreenPlaceOf(client_);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  EXPECT_NEAR(origin.x, (screen.width - 376) / 2, 1);
  EXPECT_NEAR(origin.y, (screen.height - 321) / 2, 1);
  EXPECT_EQ(Text(gtk_window_get_title(GTK_WINDOW(window_))), Utf8FromGbk(texts::kAppTitle));
}

TEST_F(GtkMainWindowTest, EveryShownControlLiesWhereTheTableSays) {
  for (const ControlLayout& row : layout_.controls) {
    if (!InPanel(row)) ExpectInPlace(row);
  }
}

TEST_F(GtkMainWindowTest, LogPanelControlsLieWhereTheTableSaysOnceShown) {
  toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
  ASSERT_TRUE(testing::WaitForDrawing(window_));
  for (const ControlLayout& row : layout_.controls) {
    if (InPanel(row)) ExpectInPlace(row);
  }
}

// The place gives every control exactly its table size; a widget that needed more would be
// cut off. So each must fit: its minimum size no larger than the table's, and a caption
// whole (its natural size fits too, so that it is not shortened with an ellipsis).
void ExpectEveryControlFits(GtkToolkit& toolkit, const WindowLayout& layout) {
  toolkit.SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
  for (const ControlLayout& row : layout.controls) {
    SCOPED_TRACE(row.name);
    GtkWidget* widget = toolkit.WidgetOf(mw::kName, row.name);
    // The size request is the table's size; ask what the widget would need without it.
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(widget, &width, &height);
    gtk_widget_set_size_request(widget, -1, -1);
    int min_width = 0;
    int natural_width = 0;
    int min_height = 0;
    int natural_height = 0;
    gtk_widget_get_preferred_width(widget, &min_width, &natural_width);
    gtk_widget_get_preferred_height_for_width(widget, row.width, &min_height, &natural_height);
    gtk_widget_set_size_request(widget, width, height);
    EXPECT_LE(min_width, row.width);
    EXPECT_LE(min_height, row.height);
    bool captioned = row.kind == ControlKind::kButton || row.kind == ControlKind::kRadioButton ||
                     row.kind == ControlKind::kCheckBox || row.kind == ControlKind::kLabel;
    if (captioned) {
      EXPECT_LE(natural_width, row.width);
      EXPECT_LE(natural_height, row.height);
    }
  }
}

TEST_F(GtkMainWindowTest, EveryControlFitsItsTableSize) {
  ExpectEveryControlFits(*toolkit_, layout_);
}

// The same under the program's skin, whose style sheet goes on top of the backend's.
TEST_F(GtkMainWindowTest, EveryControlFitsItsTableSizeUnderTheSkin) {
  GtkCssProvider* skin = gtk_css_provider_new();
  GError* error = nullptr;
  ASSERT_TRUE(gtk_css_provider_load_from_path(skin, LANZHOU_SKIN_CSS, &error))
      << (error != nullptr ? error->message : "");
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(skin),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(skin);
  ExpectEveryControlFits(*toolkit_, layout_);
}

// Appending puts the caret at the end and scrolls it into view: the newest line is the one
// on screen, whether the panel was shown before the lines came or together with them.
TEST_F(GtkMainWindowTest, AppendedLinesScrollIntoView) {
  for (bool shown_first : {true, false}) {
    SCOPED_TRACE(shown_first ? "shown first" : "shown with the lines");
    toolkit_->SetText(mw::kName, mw::kLogBox, Property::kText, "");
    toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, shown_first);
    ASSERT_TRUE(testing::WaitForDrawing(window_));
    toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
    for (int i = 0; i < 60; ++i) {
      toolkit_->AppendText(mw::kName, mw::kLogBox, "line " + std::to_string(i) + "\r\n");
    }
    ASSERT_TRUE(testing::WaitForDrawing(window_));
    GtkWidget* scroller = toolkit_->WidgetOf(mw::kName, mw::kLogBox);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    ASSERT_TRUE(ServeUntil(
        [&] {
          return gtk_adjustment_get_upper(v) > gtk_adjustment_get_page_size(v) &&
                 gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v) >=
                     gtk_adjustment_get_upper(v) - 1;
        },
        30))
        << "value " << gtk_adjustment_get_value(v) << " page " << gtk_adjustment_get_page_size(v)
        << " upper " << gtk_adjustment_get_upper(v);
  }
}

TEST_F(GtkMainWindowTest, HiddenBrowserLiesOutsideTheVisibleArea) {
  GdkRectangle browser = Actual(mw::kBrowser);
  GdkRectangle visible{0, 0, 376, 321};
  EXPECT_FALSE(gdk_rectangle_intersect(&browser, &visible, nullptr));
  EXPECT_EQ(toolkit_->GetText(mw::kName, mw::kBrowser, Property::kAddress), "");
  toolkit_->SetText(mw::kName, mw::kBrowser, Property::kAddress, "about:blank");
  EXPECT_EQ(toolkit_->GetText(mw::kName, mw::kBrowser, Property::kAddress), "about:blank");
}

TEST_F(GtkMainWindowTest, InitialTextsAndStatesAreTheTables) {
  for (const ControlLayout& row : layout_.controls) {
    SCOPED_TRACE(row.name);
    GtkWidget* widget = toolkit_->WidgetOf(mw::kName, row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(gtk_widget_get_visible(widget), row.visible);
    EXPECT_EQ(gtk_widget_get_sensitive(widget), !row.disabled);
    EXPECT_EQ(toolkit_->GetFlag(mw::kName, row.name, Property::kVisible), row.visible);
    EXPECT_EQ(toolkit_->GetFlag(mw::kName, row.name, Property::kDisabled), row.disabled);
    switch (row.kind) {
      case ControlKind::kEditBox:
        EXPECT_EQ(toolkit_->GetText(mw::kName, row.name, Property::kText), row.text);
        break;
      case ControlKind::kRadioButton:
      case ControlKind::kCheckBox:
        EXPECT_EQ(toolkit_->GetFlag(mw::kName, row.name, Property::kSelected), row.selected);
        EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)), row.selected);
        [[fallthrough]];
      case ControlKind::kButton:
      case ControlKind::kLabel:
      case ControlKind::kGroupBox:
        EXPECT_EQ(toolkit_->GetText(mw::kName, row.name, Property::kCaption), row.text);
        break;
      default:
        break;
    }
  }
  // Radio buttons are push buttons, and they form one group.
  GtkWidget* site_host = toolkit_->WidgetOf(mw::kName, mw::kSiteHostRadio);
  GtkWidget* save_all = toolkit_->WidgetOf(mw::kName, mw::kSaveAllRadio);
  EXPECT_FALSE(gtk_toggle_button_get_mode(GTK_TOGGLE_BUTTON(site_host)));
  toolkit_->SetFlag(mw::kName, mw::kSiteHostRadio, Property::kSelected, true);
  EXPECT_FALSE(toolkit_->GetFlag(mw::kName, mw::kSaveAllRadio, Property::kSelected));
  gtk_button_clicked(GTK_BUTTON(save_all));  // as a user's click
  EXPECT_TRUE(toolkit_->GetFlag(mw::kName, mw::kSaveAllRadio, Property::kSelected));
  EXPECT_FALSE(toolkit_->GetFlag(mw::kName, mw::kSiteHostRadio, Property::kSelected));
}

// What a screen reader announces for each control: its caption, and for an edit box the
// label beside it or the frame around it.
TEST_F(GtkMainWindowTest, ControlsAreNamedForScreenReaders) {
  std::map<std::string, Text> edit_names = {
      {std::string(mw::kAddressBox), texts::kAddressLabel},
      {std::string(mw::kSuffixBox), texts::kDefaultSuffixLabel},
      {std::string(mw::kLogBox), texts::kLogGroup}};
  for (const ControlLayout& row : layout_.controls) {
    SCOPED_TRACE(row.name);
    GtkWidget* widget = toolkit_->WidgetOf(mw::kName, row.name);
    Text expected = row.text;
    if (row.kind == ControlKind::kEditBox) {
      expected = edit_names[row.name];
      if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    } else if (row.kind == ControlKind::kGroupBox) {
      widget = testing::FindWidgets(widget, [](GtkWidget* w) { return GTK_IS_FRAME(w); }).at(0);
    } else if (row.text.empty()) {
      continue;
    }
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    EXPECT_EQ(std::string(name != nullptr ? name : ""), Utf8FromGbk(expected));
  }
}

TEST_F(GtkMainWindowTest, ScreenshotsAtLoadAndWithTheLogPanel) {
  toolkit_->SetText(
      mw::kName, mw::kDescriptionLabel, Property::kCaption,
      GbkFromUtf8("这里是说明文字：在内置浏览器里打开要复制的网站，点过的页面都会被保存到"
                  "程序旁边的 WWW 目录，可以用本地预览服务器查看。"));
  toolkit_->SetText(mw::kName, mw::kContactLabel, Property::kCaption,
                    GbkFromUtf8("联系方式：请在项目的问题列表里留言。"));
  const Picture at_load = Screenshot("main-window.png");
  ASSERT_NE(at_load, nullptr) << "import main-window.png";
  const GdkRectangle whole{0, 0, gtk_widget_get_allocated_width(client_),
                           gtk_widget_get_allocated_height(client_)};
  EXPECT_EQ(gdk_pixbuf_get_width(at_load.get()), whole.width);
  EXPECT_EQ(gdk_pixbuf_get_height(at_load.get()), whole.height);
  EXPECT_GT(ColoursIn(at_load.get(), whole), 2u) << "the picture shows the window's controls";

  toolkit_->SetFlag(mw::kName, mw::kLogPanel, Property::kVisible, true);
  for (int i = 1; i <= 30; ++i) {
    toolkit_->AppendText(mw::kName, mw::kLogBox,
                         GbkFromUtf8("已保存 http://www.example.com/页面/" + std::to_string(i) +
                                     ".htm 到 WWW\\www.example.com\\\r\n"));
  }
  const Picture with_log = Screenshot("main-window-log.png");
  ASSERT_NE(with_log, nullptr) << "import main-window-log.png";
  ASSERT_EQ(gdk_pixbuf_get_width(with_log.get()), whole.width);
  ASSERT_EQ(gdk_pixbuf_get_height(with_log.get()), whole.height);
  const GdkRectangle panel = Expected(*FindControlLayout(layout_, mw::kLogPanel));
  EXPECT_GT(PixelsChangedIn(at_load.get(), with_log.get(), panel), panel.width * panel.height / 4)
      << "the log panel covers its place in the second picture";
  EXPECT_GT(ColoursIn(with_log.get(), panel), 2u) << "the panel shows its log text";
}

// The program's close on GTK while a capture run waits inside a download the server holds
// back: the will-be-destroyed handler stops the run and joins it on the UI thread, serving the
// run's calls to the window meanwhile; the calls that come after the close do nothing.
TEST_F(GtkMainWindowTest, ClosingTheWindowEndsARunHeldInADownload) {
  testing::TestServer server;
  server.ServeHeld("/held.htm", "never sent");
  const std::string file = std::string(LANZHOU_BUILD_DIR) + "/gtk-main-window-held.htm";
  std::atomic<bool> returned{false};
  DownloadResult download = DownloadResult::kComplete;
  Text address_after_close = "not read";
  CaptureWorker worker(*toolkit_, [&](CaptureControls& controls, CaptureRunWindow& window,
                                      const std::atomic<bool>& stop) {
    controls.AppendLog("fetching\r\n");
    download = HttpGetToFile(server.Address("/held.htm"), file, 1 << 20, &stop);
    controls.AppendLog("after the close\r\n");
    window.SetLogPanelVisible(true);
    address_after_close = window.Address();
    returned = true;
  });
  toolkit_->Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed,
                 [&worker](const EventArgs&) { worker.WindowClosing(); });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(ServeUntil([&] { return server.Requests("/held.htm") == 1; }));
  EXPECT_NE(toolkit_->GetText(mw::kName, mw::kLogBox, Property::kText).find("fetching"),
            std::string::npos);

  toolkit_->CloseWindow(mw::kName);
  EXPECT_FALSE(toolkit_->IsLoaded(mw::kName));
  EXPECT_TRUE(returned) << "the close returns once the run has ended";
  EXPECT_EQ(download, DownloadResult::kStopped);
  EXPECT_EQ(address_after_close, "");
}

}  // namespace
}  // namespace lanzhou
