// Dispatching the calling thread's pending user-interface events.
#ifndef RUNTIME_EVENTS_H_
#define RUNTIME_EVENTS_H_

namespace lanzhou {

// Dispatches what the calling thread's main context has pending and returns when nothing is
// left. Returns at once on a thread that owns no main context (the capture thread).
void ProcessEvents();

// Returns after `milliseconds`, dispatching events all the while so that the calling thread's
// windows stay responsive. A value of 0 or less returns at once.
void DelayWithEvents(int milliseconds);

}  // namespace lanzhou

#endif  // RUNTIME_EVENTS_H_
