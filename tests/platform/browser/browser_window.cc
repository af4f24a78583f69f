/*
 * Hosts a RecordingBrowser in a 1000×700 GTK toplevel window at the screen origin, and drives the
 * X pointer there by running xdotool. Load and WaitForPage keep serving the main loop through
 * RunUntil until the address, idleness and a page script all agree. Close, which the destructor
 * also runs, has the browser finish its stores before the browser and then the window go.
 */
#include "tests/platform/browser/browser_window.h"

#include <gdk/gdkx.h>

#include <cstdlib>

#include "tests/support/main_loop_wait.h"

namespace lanzhou::testing {

namespace {

// Packs the three arguments into Options so both constructors share one body.
RecordingBrowser::Options OptionsFor(const std::filesystem::path& cache, bool record,
                                     std::chrono::milliseconds lock_wait) {
  RecordingBrowser::Options options;
  options.cache_folder = cache;
  options.record = record;
  options.lock_wait = lock_wait;
  return options;
}

}  // namespace

BrowserWindow::BrowserWindow(const std::filesystem::path& cache, bool record,
                             std::chrono::milliseconds lock_wait)
    : BrowserWindow(OptionsFor(cache, record, lock_wait)) {}

BrowserWindow::BrowserWindow(const RecordingBrowser::Options& options)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), browser_(RecordingBrowser::Create(options)) {
  gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
  gtk_window_move(GTK_WINDOW(window_), 0, 0);
  if (browser_) gtk_container_add(GTK_CONTAINER(window_), browser_->widget());
  gtk_widget_show_all(window_);
  RunUntil([&] { return gtk_widget_get_mapped(window_); }, 30);
}

BrowserWindow::~BrowserWindow() { Close(); }

void BrowserWindow::Close() {
  // Stores are finished while the browser still exists; a second Close does nothing, since both
  // members are cleared.
  if (browser_) browser_->FinishStores();
  browser_.reset();
  if (window_) gtk_widget_destroy(window_);
  window_ = nullptr;
}

bool BrowserWindow::Load(const std::string& address, const std::string& ready_script) {
  browser_->Navigate(address);
  return WaitForPage(address, ready_script);
}

bool BrowserWindow::WaitForPage(const std::string& address, const std::string& ready_script) {
  return RunUntil(
      [&] {
        // Idleness must hold both before and after the script is evaluated.
        return browser_->address() == address && browser_->idle() &&
               EvaluateTrue(view(), ready_script) && browser_->idle();
      },
      120);
}

bool BrowserWindow::Xdotool(const std::string& arguments) {
  const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
  // With --sync, xdotool waits until the window has focus; the command runs only if that exits
  // with 0.
  const std::string focus = "xdotool windowfocus --sync " + std::to_string(xid);
  return std::system(focus.c_str()) == 0 && std::system(("xdotool " + arguments).c_str()) == 0;
}

bool BrowserWindow::MovePointer(int x, int y) {
  return Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

bool BrowserWindow::Click(int x, int y) { return MovePointer(x, y) && Xdotool("click 1"); }

}  // namespace lanzhou::testing
