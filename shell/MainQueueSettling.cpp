#include "shell/MainQueueSettling.h"

#include <thread>

#include "platform/runtime/InFlightWork.h"
#include "platform/runtime/MainQueue.h"

namespace shell {

bool settleMainQueue(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  auto& main = platform::MainQueue::shared();
  auto& inFlight = platform::InFlightWork::shared();
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    main.runUntilIdle();
    // In this order: work in flight posts before it stops counting, so once none is in
    // flight, an empty main queue stays empty.
    if (inFlight.count() == 0 && main.pendingCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace shell
