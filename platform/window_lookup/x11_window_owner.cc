// The X11 form of the lookup, over xcb: xcb reports errors as values, so a window that
// vanishes while it is read ends nothing, and no process-wide error handler of the
// program's own toolkit is touched.
#include "platform/window_lookup/x11_window_owner.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lanzhou {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  auto reply = Owned(xcb_intern_atom_reply(
      x, xcb_intern_atom(x, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The raw value of a property, empty when the window has none or is gone.
std::string Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  auto reply = Owned(
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, type, 0, 4096), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(value, value + xcb_get_property_value_length(reply.get()));
}

std::vector<xcb_window_t> Children(xcb_connection_t* x, xcb_window_t window) {
  auto reply = Owned(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
  if (!reply) return {};
  xcb_window_t* children = xcb_query_tree_children(reply.get());
  return std::vector<xcb_window_t>(children,
                                   children + xcb_query_tree_children_length(reply.get()));
}

struct Atoms {
  xcb_atom_t net_wm_name, utf8_string, net_wm_pid, net_client_list;
};

std::string Title(xcb_connection_t* x, const Atoms& atoms, xcb_window_t window) {
  std::string title = Property(x, window, atoms.net_wm_name, atoms.utf8_string);
  if (title.empty()) title = Property(x, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  while (!title.empty() && title.back() == '\0') title.pop_back();
  return title;
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The pid a window states, when it states one for this machine.
int StatedPid(xcb_connection_t* x, const Atoms& atoms, xcb_window_t window) {
  std::string machine = Property(x, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
  while (!machine.empty() && machine.back() == '\0') machine.pop_back();
  if (!machine.empty() && machine != HostName()) return 0;
  std::string pid = Property(x, window, atoms.net_wm_pid, XCB_ATOM_CARDINAL);
  if (pid.size() != 4) return 0;
  uint32_t value = 0;
  std::memcpy(&value, pid.data(), 4);
  return value > 0 && value < 0x7fffffff ? static_cast<int>(value) : 0;
}

// Top-level client windows of a screen, topmost first: the window manager's stacking list
// when it keeps one, else the root's children and, for frames a window manager put around
// them, the frames' children.
std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* x, const Atoms& atoms,
                                          xcb_window_t root) {
  std::string list = Property(x, root, atoms.net_client_list, XCB_ATOM_WINDOW);
  std::vector<xcb_window_t> windows(list.size() / sizeof(xcb_window_t));
  if (!windows.empty()) {
    std::memcpy(windows.data(), list.data(), windows.size() * sizeof(xcb_window_t));
  } else {
    for (xcb_window_t child : Children(x, root)) {
      windows.push_back(child);
      std::vector<xcb_window_t> inner = Children(x, child);
      windows.insert(windows.end(), inner.begin(), inner.end());
    }
  }
  // Both lists run from the bottom of the stack to its top.
  std::reverse(windows.begin(), windows.end());
  return windows;
}

int FindOnScreen(xcb_connection_t* x, const Atoms& atoms, xcb_window_t root,
                 std::string_view title) {
  for (xcb_window_t window : TopLevelWindows(x, atoms, root)) {
    if (Title(x, atoms, window) != title) continue;
    int pid = StatedPid(x, atoms, window);
    if (pid > 0) return pid;
  }
  return 0;
}

}  // namespace

int FindX11WindowOwner(std::string_view title) {
  const char* display = std::getenv("DISPLAY");
  if (title.empty() || display == nullptr || *display == '\0') return 0;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  int pid = 0;
  if (xcb_connection_has_error(x) == 0) {
    Atoms atoms{Atom(x, "_NET_WM_NAME"), Atom(x, "UTF8_STRING"), Atom(x, "_NET_WM_PID"),
                Atom(x, "_NET_CLIENT_LIST_STACKING")};
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x)); it.rem > 0 && pid == 0;
         xcb_screen_next(&it)) {
      pid = FindOnScreen(x, atoms, it.data->root, title);
    }
  }
  xcb_disconnect(x);
  return pid;
}

}  // namespace lanzhou
