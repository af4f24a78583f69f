// Running a task on the thread that serves a GLib main context, and waiting for it.
#ifndef PLATFORM_TOOLKIT_GTK_INVOKE_H_
#define PLATFORM_TOOLKIT_GTK_INVOKE_H_

#include <glib.h>

#include <functional>

namespace lanzhou::gtk {

// Posts `task` to `context` and returns once the thread iterating that context has run it.
// Call it from a thread other than that one: on it, this would wait for ever.
void InvokeOnContext(GMainContext* context, const std::function<void()>& task);

}  // namespace lanzhou::gtk

#endif  // PLATFORM_TOOLKIT_GTK_INVOKE_H_
