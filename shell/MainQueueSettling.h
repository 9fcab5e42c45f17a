#pragma once

#include <chrono>

namespace shell {

// Runs the main queue until it has been quiet (no task ready or waiting for its time) for
// `quiet`, or `limit` has passed, so that what the application started at launch or after a
// tap (a store read, the launch video, a presentation) has come in. Main thread only. Returns
// whether it became quiet in time.
bool settleMainQueue(std::chrono::milliseconds quiet = std::chrono::milliseconds(250),
                     std::chrono::milliseconds limit = std::chrono::milliseconds(15000));

}  // namespace shell
