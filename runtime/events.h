// Dispatching the calling thread's pending user-interface events.
#ifndef RUNTIME_EVENTS_H_
#define RUNTIME_EVENTS_H_

namespace lanzhou {

// Dispatches one pending user-interface event of the calling thread and returns true, or
// returns false when none is pending or the thread runs no windows. The window toolkit
// installs it; until then no thread has events to dispatch. Called on any thread.
using EventDispatcher = bool (*)();
void SetEventDispatcher(EventDispatcher dispatch_one);

// Dispatches what the calling thread has pending and returns when nothing is left. Returns at
// once on a thread that runs no windows (the capture thread).
void ProcessEvents();

// Returns after `milliseconds`, dispatching events all the while so that the calling thread's
// windows stay responsive. A value of 0 or less returns at once.
void DelayWithEvents(int milliseconds);

}  // namespace lanzhou

#endif  // RUNTIME_EVENTS_H_
