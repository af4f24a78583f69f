// The GLib main contexts as the program's event queues: which context belongs to which thread,
// and the dispatcher that ProcessEvents and DelayWithEvents use.
#ifndef PLATFORM_TOOLKIT_GLIB_EVENTS_H_
#define PLATFORM_TOOLKIT_GLIB_EVENTS_H_

namespace lanzhou {

// Makes ProcessEvents and DelayWithEvents dispatch GLib main contexts: a thread that pushed a
// context of its own dispatches that one; the global default context belongs to the thread
// that runs the windows (the process's first thread, or whichever thread owns it at the
// moment); any other thread has no events. Both toolkit backends install it.
void InstallGlibEventDispatcher();

}  // namespace lanzhou

#endif  // PLATFORM_TOOLKIT_GLIB_EVENTS_H_
