// A front end's work on a thread of its own while the calling thread serves the default main
// context, where the browser engine's views live and take their calls.
#ifndef FRAME_MAIN_LOOP_RUN_H_
#define FRAME_MAIN_LOOP_RUN_H_

#include <functional>

#include "frame/harvest.h"

namespace lanzhou {

// Runs `work` on a new thread and serves the default main context until it has returned;
// gives what it gave.
HarvestStatus RunServingMainLoop(const std::function<HarvestStatus()>& work);

}  // namespace lanzhou

#endif  // FRAME_MAIN_LOOP_RUN_H_
