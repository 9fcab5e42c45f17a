#include "shell/MainQueueSettling.h"

#include <thread>

#include "platform/runtime/MainQueue.h"

namespace shell {

bool settleMainQueue(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  auto& main = platform::MainQueue::shared();
  const auto deadline = Clock::now() + limit;
  auto quietSince = Clock::now();
  while (Clock::now() < deadline) {
    if (main.runUntilIdle() > 0 || main.pendingCount() > 0) quietSince = Clock::now();
    if (Clock::now() - quietSince >= quiet) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace shell
