#pragma once

#include <chrono>

namespace shell {

// Runs the main queue until nothing is left to come: no task ready or waiting for its time,
// and no work in flight elsewhere that could still post one (platform::InFlightWork: the
// background pool's and serial queues' tasks, page reads), so that what the application
// started at launch or after a tap (a store read, the launch video, a presentation) has come
// in. Gives up after `limit`. Main thread only. Returns whether it became quiet in time.
bool settleMainQueue(std::chrono::milliseconds limit = std::chrono::milliseconds(15000));

}  // namespace shell
