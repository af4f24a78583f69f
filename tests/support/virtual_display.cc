#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lanzhou::testing {
namespace {

// The display number Xvfb writes to the descriptor -displayfd names, once it accepts
// connections.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  while (number.empty() || number.back() != '\n') {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 60000) <= 0) return {};
    char c;
    if (read(fd, &c, 1) != 1) return {};
    number += c;
  }
  number.pop_back();
  return number;
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Title(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name, xcb_atom_t utf8) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, utf8, 0, 1024), nullptr),
      &std::free);
  if (!reply) return {};
  const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(value, value + xcb_get_property_value_length(reply.get()));
}

bool IsShown(xcb_connection_t* x, xcb_window_t window) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr),
      &std::free);
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  std::string fd = std::to_string(pipe_fds[1]);
  // -noreset: by default the server resets when its last client leaves, and while it does
  // (recompiling its keymap) it accepts no one, so a program started then finds no display.
  const char* argv[] = {"Xvfb",     "-displayfd", fd.c_str(), "-nolisten",  "tcp",
                        "-noreset", "-screen",    "0",        "800x600x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
    pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string number = pid_ > 0 ? ReadDisplayNumber(pipe_fds[0]) : "";
  close(pipe_fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
  // The programs shown here get no accessibility bridge and no session bus: both would be
  // found through files shared by every test that happens to use the same display number.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lanzhou-test-bus", 1);
}

VirtualDisplay::~VirtualDisplay() {
  unsetenv("DISPLAY");
  unsetenv("NO_AT_BRIDGE");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (pid_ <= 0) return;
  // Xvfb may hang in its orderly shutdown; nothing of it needs to outlive the test.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Finds the shown top-level window titled `title` and, when `close`, asks it to close.
static bool ShownWindow(const std::string& title, bool close) {
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  bool closed = false;
  if (xcb_connection_has_error(x) == 0) {
    xcb_atom_t name = Atom(x, "_NET_WM_NAME"), utf8 = Atom(x, "UTF8_STRING");
    xcb_atom_t protocols = Atom(x, "WM_PROTOCOLS"), remove = Atom(x, "WM_DELETE_WINDOW");
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    for (int i = 0; i < count && !closed; ++i) {
      // GTK's hidden client-leader window bears the program's name too; only a window on
      // the screen has a close box.
      if (!IsShown(x, children[i]) || Title(x, children[i], name, utf8) != title) continue;
      closed = true;
      if (!close) break;
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = children[i];
      event.type = protocols;
      event.data.data32[0] = remove;
      event.data.data32[1] = XCB_CURRENT_TIME;
      xcb_send_event(x, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&event));
      xcb_flush(x);
    }
  }
  xcb_disconnect(x);
  return closed;
}

bool CloseWindowTitled(const std::string& title) { return ShownWindow(title, true); }

bool WaitForWindowShown(const std::string& title, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (ShownWindow(title, false)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace lanzhou::testing
