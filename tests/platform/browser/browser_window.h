// A plain GTK window of the tests' own that hosts a RecordingBrowser at its top-left corner, placed
// at the screen's top-left corner, so that a screen point is a point of the page; and the X
// pointer driven through xdotool.
#ifndef TESTS_PLATFORM_BROWSER_BROWSER_WINDOW_H_
#define TESTS_PLATFORM_BROWSER_BROWSER_WINDOW_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/browser/recording_browser.h"

namespace lanzhou::testing {

class BrowserWindow {
 public:
  explicit BrowserWindow(const std::filesystem::path& cache, bool record = true,
                         std::chrono::milliseconds lock_wait = std::chrono::seconds(30));
  explicit BrowserWindow(const RecordingBrowser::Options& options);
  ~BrowserWindow();  // the browser first, then the window

  RecordingBrowser& browser() { return *browser_; }
  WebKitWebView* view() { return WEBKIT_WEB_VIEW(browser_->widget()); }

  // Loads `address` and waits until the page and every load and store it starts are done and
  // `ready_script` holds in it. False on timeout.
  bool Load(const std::string& address, const std::string& ready_script = "true");
  // Waits until the browser shows `address` and is done as in Load.
  bool WaitForPage(const std::string& address, const std::string& ready_script = "true");

  // Moves the pointer to a point of the page, and clicks there (xdotool).
  bool MovePointer(int x, int y);
  bool Click(int x, int y);

  // Closes: the browser finishes its stores and goes, the window is destroyed.
  void Close();

 private:
  bool Xdotool(const std::string& arguments);
  GtkWidget* window_ = nullptr;
  std::unique_ptr<RecordingBrowser> browser_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_PLATFORM_BROWSER_BROWSER_WINDOW_H_
