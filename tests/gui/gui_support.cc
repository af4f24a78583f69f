/*
 * Implements the shared GUI test helpers on GLib and GTK. ServeUntil pumps the default main
 * context until a predicate holds or a deadline passes, and the other waits (RunProgram,
 * WaitForDrawing) are built on it, so they must run on the thread that iterates that context.
 * Programs run as GSubprocess objects, and RunProgram keeps serving events while its child runs.
 * The remaining helpers read widget trees and X window state.
 */
#include "tests/gui/gui_support.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace lanzhou::testing {
namespace {

// The pointers point into `argv`'s strings, so the result is usable only while `argv` lives
// unchanged; the trailing null ends the list as GSubprocess expects.
std::vector<const char*> Argv(const std::vector<std::string>& argv) {
  std::vector<const char*> result;
  std::transform(argv.begin(), argv.end(), std::back_inserter(result),
                 [](const std::string& a) { return a.c_str(); });
  result.push_back(nullptr);
  return result;
}

// Lives on RunProgram's stack and is filled by OnCommunicated; `done` is set whether or not the
// child's output could be collected.
struct Finished {
  bool done = false;
  bool ok = false;
  std::string out;
};

void OnCommunicated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* finished = static_cast<Finished*>(data);
  GBytes* out = nullptr;
  GSubprocess* process = G_SUBPROCESS(source);
  if (g_subprocess_communicate_finish(process, result, &out, nullptr, nullptr)) {
    gsize size = 0;
    const char* bytes =
        out != nullptr ? static_cast<const char*>(g_bytes_get_data(out, &size)) : nullptr;
    if (bytes != nullptr) finished->out.assign(bytes, size);
    if (out != nullptr) g_bytes_unref(out);
    // A child killed by a signal leaves `ok` false even when its output was read.
    finished->ok =
        g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
  }
  finished->done = true;
}

}  // namespace

bool ServeUntil(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // A tick wakes the loop now and then, so that the bound is checked even when nothing
  // happens.
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before the first iteration, so a predicate that already holds returns at once without
  // blocking.
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < end) {
    // Blocks until some source fires; the 50 ms tick bounds each wait, so the deadline is overshot
    // by about that much at most.
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  g_source_remove(tick);
  return reached;
}

void StartProgram(const std::vector<std::string>& argv) {
  std::vector<const char*> args = Argv(argv);
  GSubprocess* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_NONE, nullptr);
  if (process != nullptr) {
    // The pending wait lets GLib reap the child when it exits, so this reference can be dropped at
    // once.
    g_subprocess_wait_async(process, nullptr, nullptr, nullptr);
    g_object_unref(process);
  }
}

std::string RunProgram(const std::vector<std::string>& argv, bool* ok) {
  std::vector<const char*> args = Argv(argv);
  Finished finished;
  GSubprocess* process = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (process == nullptr) {
    if (ok != nullptr) *ok = false;
    return {};
  }
  g_subprocess_communicate_async(process, nullptr, nullptr, OnCommunicated, &finished);
  ServeUntil([&] { return finished.done; }, 120);
  g_object_unref(process);
  if (ok != nullptr) *ok = finished.done && finished.ok;
  return finished.out;
}

std::string XidOf(GtkWidget* toplevel) {
  // The toplevel must be realized so that it has a GdkWindow; the id is written in decimal.
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(toplevel)));
}

GtkWidget* FindMappedToplevel(const std::string& title) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  // When several mapped toplevels share the title, the first in GTK's list wins.
  for (GList* it = toplevels; it != nullptr && found == nullptr; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    const char* t = gtk_window_get_title(GTK_WINDOW(widget));
    if (t != nullptr && title == t && gtk_widget_get_mapped(widget)) found = widget;
  }
  g_list_free(toplevels);
  return found;
}

GdkPoint ScreenPlaceOf(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkPoint point{0, 0};
  // Screen origin of the toplevel plus the widget's offset in it: a window at (100, 50) with the
  // widget at (10, 20) gives (110, 70).
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &point.x, &point.y);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  point.x += x;
  point.y += y;
  return point;
}

bool WaitForDrawing(GtkWidget* toplevel) {
  int drawn = 0;
  gulong id =
      g_signal_connect_after(toplevel, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                               ++*static_cast<int*>(data);
                               return FALSE;
                             }),
                             &drawn);
  gtk_widget_queue_draw(toplevel);
  bool ok = ServeUntil([&] { return drawn > 0; });
  g_signal_handler_disconnect(toplevel, id);
  // Let the X server finish what the drawing sent before anyone reads the screen.
  gdk_display_sync(gdk_display_get_default());
  // Drains pending events without blocking, including those the sync brought in.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return ok;
}

std::vector<GtkWidget*> FindWidgets(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  std::vector<GtkWidget*> found;
  if (match(root)) found.push_back(root);
  if (GTK_IS_CONTAINER(root)) {
    // Only a container's listed children are visited, depth-first with each parent before its
    // children.
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* it = children; it != nullptr; it = it->next) {
      std::vector<GtkWidget*> below = FindWidgets(GTK_WIDGET(it->data), match);
      found.insert(found.end(), below.begin(), below.end());
    }
    g_list_free(children);
  }
  return found;
}

}  // namespace lanzhou::testing
