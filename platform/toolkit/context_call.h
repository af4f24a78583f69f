// Handing a task to the thread that serves a GLib main context: post it and go on, or post it
// and wait until it has run. Every hop to the user-interface thread goes through here.
#ifndef PLATFORM_TOOLKIT_CONTEXT_CALL_H_
#define PLATFORM_TOOLKIT_CONTEXT_CALL_H_

#include <glib.h>

#include <functional>

namespace lanzhou {

// Runs `task` once, later, on the thread that iterates `context` (never on the calling thread
// while it is inside this call, even when that thread owns the context). When the context is
// destroyed before the task has run, the task is dropped unrun.
void PostToContext(GMainContext* context, std::function<void()> task,
                   int priority = G_PRIORITY_DEFAULT);

// As PostToContext, run no sooner than `milliseconds` from now: how a burst of work from
// another thread becomes one update of the windows per frame.
void PostToContextAfter(GMainContext* context, unsigned milliseconds, std::function<void()> task);

// Posts `task` to `context` and returns once it has run there: true. False when it was dropped
// unrun because the context went away first. The caller's state may be destroyed as soon as
// this returns: nothing the serving thread touches afterwards lives on the caller's stack.
// Never call it on the thread that iterates `context`: that thread would wait for itself.
bool CallOnContext(GMainContext* context, const std::function<void()>& task);

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_CONTEXT_CALL_H_
